// Owners, names and destruction order of components.
#include "platform/rtl/Component.h"

#include <algorithm>

// Keeps the tree of owners, in which a component has at most one owner and the owner's list is
// kept in step with the component's back pointer. InsertComponent and RemoveComponent change both
// and announce it through Notification, which passes the news down the tree, while ValidateRename
// compares names among siblings. Destruction first expires the alive token, then frees the owned
// components, and only then leaves the owner.
TComponent::TComponent(TComponent* owner)
{
    if (owner)
        owner->InsertComponent(this);
}

TComponent::~TComponent()
{
    // Has to come before DestroyComponents: once the flag is set, InsertComponent refuses
    // newcomers, so the list can only shrink while it is emptied.
    Destroying();
    DestroyComponents();
    // owner_ is already null when the owner is deleting this component, so only one that is
    // deleted on its own is removed here.
    if (owner_) {
        try {
            owner_->RemoveComponent(this);
        } catch (...) {
            // A throwing Notification must not end the process from a destructor.
        }
    }
}

void TComponent::Destroying()
{
    // The flag lets a derived destructor call this first; the second call from ~TComponent then
    // does nothing.
    if (!destroying_) {
        destroying_ = true;
        alive_.reset();
    }
}

bool TComponent::IsValidIdent(const QString& name)
{
    if (name.isEmpty())
        return false;
    for (qsizetype i = 0; i < name.size(); ++i) {
        const char16_t c = name.at(i).unicode();
        const bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
        const bool digit = c >= '0' && c <= '9';
        // A digit counts only after the first position: "Edit1" passes, "1Edit" does not.
        if (!letter && !(digit && i > 0))
            return false;
    }
    return true;
}

void TComponent::ValidateRename(TComponent* component, const QString& current, const QString& next) const
{
    // An empty name is never a duplicate, and a change of case alone, such as "Edit1" to "edit1",
    // cannot cause a new clash.
    if (next.isEmpty() || current.compare(next, Qt::CaseInsensitive) == 0)
        return;
    const TComponent* found = FindComponent(next);
    if (found && found != component)
        throw EComponentError(QStringLiteral("A component named %1 already exists").arg(next));
}

void TComponent::SetName(const QString& name)
{
    if (name == name_)
        return;
    if (!name.isEmpty() && !IsValidIdent(name))
        throw EComponentError(QStringLiteral("Component name \"%1\" is not a valid identifier").arg(name));
    if (owner_)
        owner_->ValidateRename(this, name_, name);
    name_ = name;
}

TComponent* TComponent::Components(int index) const
{
    if (index < 0 || index >= ComponentCount())
        throw EListError(QStringLiteral("List index out of bounds (%1)").arg(index));
    return components_[static_cast<std::size_t>(index)];
}

int TComponent::ComponentIndex() const
{
    if (!owner_)
        return -1;
    const auto& list = owner_->components_;
    const auto it = std::find(list.begin(), list.end(), this);
    return it == list.end() ? -1 : static_cast<int>(it - list.begin());
}

TComponent* TComponent::FindComponent(const QString& name) const
{
    if (name.isEmpty())
        return nullptr;
    for (TComponent* c : components_) {
        if (c->name_.compare(name, Qt::CaseInsensitive) == 0)
            return c;
    }
    return nullptr;
}

void TComponent::InsertComponent(TComponent* component)
{
    if (!component || component->owner_ == this)
        return;
    // It would outlive the list that frees it.
    if (destroying_)
        throw EComponentError(QStringLiteral("Cannot insert a component into one being destroyed"));
    // Owning oneself or one's own owner would free the chain twice.
    for (const TComponent* p = this; p; p = p->owner_) {
        if (p == component)
            throw EComponentError(QStringLiteral("A component cannot own itself or its owner"));
    }
    // Runs before the previous owner lets go, so a name clash throws with the ownership unchanged.
    // Passing an empty current name forces the search, as the component's name is new to this
    // owner.
    ValidateRename(component, QString(), component->name_);
    if (component->owner_)
        component->owner_->RemoveComponent(component);
    // Listed before the notification, so the default Notification reaches the new component too.
    components_.push_back(component);
    component->owner_ = this;
    Notification(component, opInsert);
}

void TComponent::RemoveComponent(TComponent* component)
{
    if (!component || component->owner_ != this)
        return;
    // Sent while the component is still listed and owned, so it hears of its own removal as well.
    Notification(component, opRemove);
    // The position is looked up only after the notification, since an override may have changed
    // the list.
    const auto it = std::find(components_.begin(), components_.end(), component);
    if (it != components_.end())
        components_.erase(it);
    component->owner_ = nullptr;
}

void TComponent::DestroyComponents()
{
    // Re-read the list each time: freeing one component may free or remove others.
    while (!components_.empty()) {
        TComponent* c = components_.back();
        // Unlinked before the delete, so ~TComponent sees no owner and does not call
        // RemoveComponent. Components freed this way therefore cause no opRemove in this owner.
        components_.pop_back();
        c->owner_ = nullptr;
        delete c;
    }
}

void TComponent::Notification(TComponent* component, TOperation operation)
{
    // Goes backwards and reads the count again at each step, because a handler may remove
    // components. If 3 of 5 go away during i = 4, then 3 and 2 are skipped and the walk continues
    // at 1.
    for (int i = ComponentCount() - 1; i >= 0; --i) {
        if (i < ComponentCount())
            components_[static_cast<std::size_t>(i)]->Notification(component, operation);
    }
}
