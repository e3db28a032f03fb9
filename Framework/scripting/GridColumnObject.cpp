// Grid columns for scripts, held by handle: the grid owns and frees them.
#include "Framework/scripting/GridColumnObject.h"
#include "Framework/scripting/PlatformLibraries.h"

#include "platform/script/Handle.h"
#include "platform/ui/grid/GridColumn.h"

namespace zeq::scripting {

using namespace zeq::script;

namespace {

using K = TScriptValueKind;
using C = TGridColumn;

// The column is looked up through nativeSelf at each call and handed to get by reference, so the
// accessor itself captures nothing and one registration serves all columns.
template <class G>
void readOnly(TClassDesc& cls, const char* name, K kind, G get)
{
    cls.DefineProp(QString::fromLatin1(name), kind,
                   [get](TCallContext& c) { c.ReturnOutputArg(get(*nativeSelf<C>(c))); });
}

// The setter receives the assigned value unconverted as input argument 0; each set function picks
// its own conversion.
template <class G, class S>
void readWrite(TClassDesc& cls, const char* name, K kind, G get, S set)
{
    cls.DefineProp(QString::fromLatin1(name), kind,
                   [get](TCallContext& c) { c.ReturnOutputArg(get(*nativeSelf<C>(c))); },
                   [set](TCallContext& c) { set(*nativeSelf<C>(c), c.InputArg(0)); });
}

} // namespace

// The classes of the returned objects matter as well: Field and DataBinding leave as handles, not
// copies, so changes made through them reach the grid's own objects.
void DefineGridColumnClass(TScriptEngine& engine)
{
    TClassDesc& c = DefineNativeClass<C>(engine, QStringLiteral("TGridColumn"), QStringLiteral("TObject"));
    readWrite(c, "Name", K::String, [](C& o) { return TScriptValue(o.Name()); },
              [](C& o, const TScriptValue& v) { o.SetName(v.toString()); });
    readWrite(c, "Caption", K::String, [](C& o) { return TScriptValue(o.Caption()); },
              [](C& o, const TScriptValue& v) { o.SetCaption(v.toString()); });
    // Because DataBinding hands back the same column, a script changes one and the same field name
    // with or without it in the path.
    readWrite(c, "FieldName", K::String, [](C& o) { return TScriptValue(o.FieldName()); },
              [](C& o, const TScriptValue& v) { o.SetFieldName(v.toString()); });
    // Column.DataBinding.FieldName: the column carries its own binding
    readOnly(c, "DataBinding", K::Object, [](C& o) { return makeHandle(&o); });
    readOnly(c, "Field", K::Object, [](C& o) { return makeHandle(o.Field()); });
    readOnly(c, "Index", K::Integer, [](C& o) { return TScriptValue(qint64(o.Index())); });
    readWrite(c, "Visible", K::Boolean, [](C& o) { return TScriptValue(o.Visible()); },
              [](C& o, const TScriptValue& v) { o.SetVisible(v.toBool()); });
    // Script integers are 64 bits wide and the column takes an int, so the value is widened on
    // reading and narrowed on writing.
    readWrite(c, "Width", K::Integer, [](C& o) { return TScriptValue(qint64(o.Width())); },
              [](C& o, const TScriptValue& v) { o.SetWidth(int(v.toInt())); });
    readWrite(c, "ReadOnly", K::Boolean, [](C& o) { return TScriptValue(o.ReadOnly()); },
              [](C& o, const TScriptValue& v) { o.SetReadOnly(v.toBool()); });
}

} // namespace zeq::scripting
