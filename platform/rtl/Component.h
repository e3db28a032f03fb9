// TComponent: ownership, names and free notifications, kept apart from Qt parenthood.
#pragma once
#include "platform/rtl/Exception.h"

#include <QString>
#include <QtGlobal>
#include <memory>
#include <vector>

enum TOperation { opInsert, opRemove };

// The owner model: a component is freed by its owner, and can be found among the
// owner's components by name. Not a QObject: controls are QWidget + TComponent and
// non-visual components QObject + TComponent, so the owner (the form) stays separate
// from the Qt parent (the container). Put TComponent after the Qt base
// (`class X : public QWidget, public TComponent`) so owned components are freed while
// the Qt object still exists. Owned components are heap objects: the owner deletes them.
//
// The owner frees its components from ~TComponent, after the owner's own derived parts
// are gone. An owner whose components use it while they die calls DestroyComponents()
// at the start of its own destructor.
class TComponent
{
public:
    explicit TComponent(TComponent* owner = nullptr);
    virtual ~TComponent();
    TComponent(const TComponent&) = delete;
    TComponent& operator=(const TComponent&) = delete;

    TComponent* Owner() const { return owner_; }
    const QString& Name() const { return name_; }
    // Empty or a valid identifier, unique (case-insensitively) among the owner's components;
    // EComponentError otherwise.
    virtual void SetName(const QString& name);

    int ComponentCount() const { return static_cast<int>(components_.size()); }
    TComponent* Components(int index) const; // EListError when out of range
    int ComponentIndex() const;                // position in the owner's list, -1 without owner
    TComponent* FindComponent(const QString& name) const; // case-insensitive; nullptr if none
    // Takes the component over (from its previous owner, if any); Notification(opInsert).
    void InsertComponent(TComponent* component);
    // Gives up the component without freeing it; Notification(opRemove).
    void RemoveComponent(TComponent* component);
    // Frees every owned component, the last inserted first.
    void DestroyComponents();

    qintptr Tag() const { return tag_; }
    void SetTag(qintptr tag) { tag_ = tag; }

    // Expires when destruction begins: queued work holds a copy and checks it before
    // touching the component.
    std::weak_ptr<void> AliveToken() const { return alive_; }
    bool IsDestroying() const { return destroying_; }

    static bool IsValidIdent(const QString& name);

protected:
    // Called on the owner when a component is inserted or removed. The default passes
    // the news on to every owned component, so a component hears when a sibling it
    // refers to goes away. Overrides call the base.
    virtual void Notification(TComponent* component, TOperation operation);
    // Marks the start of destruction (expires the alive token). ~TComponent calls it;
    // a derived destructor may call it first.
    void Destroying();

private:
    void ValidateRename(TComponent* component, const QString& current, const QString& next) const;

    TComponent* owner_ = nullptr;
    std::vector<TComponent*> components_;
    QString name_;
    qintptr tag_ = 0;
    bool destroying_ = false;
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};
