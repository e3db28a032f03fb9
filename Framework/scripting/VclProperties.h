#pragma once
// The VCL names of our widgets' members, declared to an engine: the classes of each
// platform unit over the Qt classes they stand for.
#include "platform/script/Engine.h"

#include <QPointer>
#include <QWidget>
#include <functional>
#include <unordered_map>
#include <vector>

namespace zeq::scripting {

using TWidgetFactory = std::function<QWidget*()>;

// Per engine: how each widget class is built, and the widgets scripts built without an
// owner (freed with the engine when nothing took them in).
class TWidgetClasses : public QObject
{
    Q_OBJECT
public:
    static TWidgetClasses& Of(zeq::script::TScriptEngine& engine);
    ~TWidgetClasses() override;
    void SetFactory(const QString& className, TWidgetFactory factory);
    const TWidgetFactory* Factory(const QString& className) const;
    void Adopt(QWidget* orphan) { orphans_.emplace_back(orphan); }

private:
    explicit TWidgetClasses(QObject* engine) : QObject(engine) {}
    std::unordered_map<QString, TWidgetFactory> factories_; // lower-case names
    std::vector<QPointer<QWidget>> orphans_;
};

// Controls: TControl (named only) and TWinControl (every widget) with the members all
// controls share, and TFont.
void DefineControlClasses(zeq::script::TScriptEngine& engine);

// A Qt class under a VCL name (and `Create` building it when make is set).
zeq::script::TClassDesc& DefineWidgetClass(zeq::script::TScriptEngine& engine, const QMetaObject& meta,
                                            const QString& name, TWidgetFactory make = {});
// A VCL name with no Qt class of its own: a descendant of parentName whose `Create`
// builds what make builds; its objects are of parentName.
zeq::script::TClassDesc& DefineWidgetName(zeq::script::TScriptEngine& engine, const QString& name,
                                           const QString& parentName, TWidgetFactory make = {});

// Each unit's controls and their own members (after DefineControlClasses).
void DefineFormsClasses(zeq::script::TScriptEngine& engine);
void DefineStdCtrlsClasses(zeq::script::TScriptEngine& engine);
void DefineExtCtrlsClasses(zeq::script::TScriptEngine& engine);
void DefineComCtrlsClasses(zeq::script::TScriptEngine& engine);
void DefineButtonsClasses(zeq::script::TScriptEngine& engine);
void DefineMenusClasses(zeq::script::TScriptEngine& engine);
void DefineMaskClasses(zeq::script::TScriptEngine& engine);
void DefineDBCtrlsClasses(zeq::script::TScriptEngine& engine);

} // namespace zeq::scripting
