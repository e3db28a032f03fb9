// The framework's controls that scripts may create by class name.
#include "Framework/scripting/ZeqRttiScript.h"

#include "Framework/controls/classic/TBCheckBox.h"
#include "Framework/controls/classic/TBComboBox.h"
#include "Framework/controls/classic/TBData.h"
#include "Framework/controls/classic/TBEdit.h"
#include "Framework/controls/classic/TBGrid.h"
#include "Framework/controls/classic/TBImage.h"
#include "Framework/controls/classic/TBLookupCombo.h"
#include "Framework/controls/classic/TBNavigator.h"
#include "Framework/controls/classic/TBRichEdit.h"
#include "Framework/controls/classic/TBSpinEdit.h"
#include "Framework/controls/fields/QORControle.h"
#include "Framework/controls/fields/TBCustom.h"
#include "Framework/controls/filter/ZEQcxFilterControl.h"
#include "Framework/controls/grid/QORcxGrid.h"
#include "Framework/controls/skins/QORcxControles.h"
#include "Framework/controls/skins/QORcxPageControl.h"
#include "Framework/controls/skins/QORdxLayoutControl.h"
#include "Framework/search/FrameSubGrupos.h"

namespace zeq::scripting {

namespace {

// The name comes from the class's own meta-object, so a class registered here needs Q_OBJECT.
// Without it staticMetaObject would be the ancestor's, and the entry would land under the
// ancestor's name.
QString nameOf(const QMetaObject& meta)
{
    return QString::fromLatin1(meta.className());
}

// Widgets that are no components: the owner, when it is a widget, holds them as its
// children until they get a container.
template <class T>
void plainControl()
{
    // The cast gives null when there is no owner or the owner is no widget, and the new widget
    // then starts without a parent.
    RegisterComponentClass(nameOf(T::staticMetaObject), &T::staticMetaObject,
                           [](TComponent* owner) -> QObject* { return new T(dynamic_cast<QWidget*>(owner)); });
}

// Components with the (parent, owner) constructor.
template <class T>
void ownedControl()
{
    // The parent starts as null. CriarComponente sets the container afterwards, once the name has
    // been accepted.
    RegisterComponentClass(nameOf(T::staticMetaObject), &T::staticMetaObject,
                           [](TComponent* owner) -> QObject* { return new T(nullptr, owner); });
}

// Components with the (owner, parent) constructor.
template <class T>
void ownerFirstControl()
{
    // The same two values as in ownedControl, swapped: the helper is chosen by the order of T's
    // constructor parameters, not by what the control does.
    RegisterComponentClass(nameOf(T::staticMetaObject), &T::staticMetaObject,
                           [](TComponent* owner) -> QObject* { return new T(owner, nullptr); });
}

} // namespace

// Fills the registry that CriarComponente searches, so it has to run before a script creates one
// of these by name. A second run only replaces the entries with equal ones. To add a class, pick
// the helper by its constructor: a lone parent widget, parent then owner, or owner then parent.
void RegisterFrameworkComponentClasses()
{
    plainControl<TTBEdit>();
    plainControl<TTBSpinEdit>();
    plainControl<TTBData>();
    plainControl<TTBRichEdit>();
    plainControl<TTBImage>();
    plainControl<TTBComboBox>();
    plainControl<TTBCheckBox>();
    plainControl<TTBLookupCombo>();
    plainControl<TTBGrid>();
    plainControl<TTBNavigator>();
    // The product search's cascade, which screens also place by name.
    plainControl<TFrame_SubGrupos>();

    ownedControl<TQORControle>();
    ownedControl<TTBCustom>();
    // These two take the owner first, unlike their neighbours in this group.
    ownerFirstControl<TQORcxGrid>();
    ownerFirstControl<TZEQcxFilterControl>();
    ownedControl<TQORcxPageControl>();
    ownedControl<TQORcxTabSheet>();
    ownedControl<TQORdxLayoutControl>();

    ownedControl<TQORcxButton>();
    ownedControl<TQORcxTextEdit>();
    ownedControl<TQORcxLabel>();
    ownedControl<TQORcxDBComboBox>();
    ownedControl<TQORcxDBTextEdit>();
    ownedControl<TQORcxDBCheckBox>();
    ownedControl<TQORcxDBButtonEdit>();
    ownedControl<TQORcxDBDateEdit>();
    ownedControl<TQORcxDBMemo>();
    ownedControl<TQORcxDBRichEdit>();
    ownedControl<TQORcxDBCalcEdit>();
    ownedControl<TQORcxDBTimeEdit>();
    ownedControl<TQORcxDBSpinEdit>();
    ownedControl<TQORcxDBImageComboBox>();
    ownedControl<TQORcxDBImage>();
}

} // namespace zeq::scripting
