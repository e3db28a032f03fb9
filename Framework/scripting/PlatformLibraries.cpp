// Classes and DB: components, string lists, datasets and fields as scripts reach them.
#include "Framework/scripting/PlatformLibraries.h"
#include "Framework/scripting/DataObjects.h"
#include "Framework/scripting/ScriptLibraries.h"

#include "Framework/data/TB.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/DataSet.h"
#include "platform/rtl/StringList.h"
#include "platform/script/Events.h"

namespace zeq::scripting {

using namespace zeq::script;

namespace {

using K = TScriptValueKind;

// Registers the component, string list, dataset and field classes with a script engine, along with
// the constants scripts use with them. The two Init routines at the end are the entry points; they
// call the define functions, which describe each class through the small helper templates. At run
// time a script call lands in one of the registered lambdas, which gets the native object from
// nativeSelf, converts the arguments, calls the object and hands any result to ReturnOutputArg.
// Parents have to be defined before the classes that name them, so the order of the calls matters.
QString str(const TCallContext& c, int i)
{
    return c.InputArg(i).toString();
}

// Members run on the object the script named, typed as T.
template <class T, class F>
TMethodDesc& method(TClassDesc& cls, const char* name, int argc, F f)
{
    // The result kind is Any whatever the member does, so f itself has to call ReturnOutputArg
    // when there is something to return; procedures such as Open or Clear just don't.
    return cls.DefineMethod(QString::fromLatin1(name), argc, TResultKind::Any, nullptr,
                            [f](TCallContext& c) { f(*nativeSelf<T>(c), c); });
}

// Registers a getter and no setter. The getter returns a finished TScriptValue and runs anew on
// each read, so nothing is cached here.
template <class T, class G>
void readOnly(TClassDesc& cls, const char* name, K kind, G get)
{
    cls.DefineProp(QString::fromLatin1(name), kind,
                   [get](TCallContext& c) { c.ReturnOutputArg(get(*nativeSelf<T>(c))); });
}

// As readOnly, plus a setter. For a plain property the assigned value is argument 0; the setter
// receives it unconverted and picks the conversion itself.
template <class T, class G, class S>
void readWrite(TClassDesc& cls, const char* name, K kind, G get, S set)
{
    cls.DefineProp(QString::fromLatin1(name), kind,
                   [get](TCallContext& c) { c.ReturnOutputArg(get(*nativeSelf<T>(c))); },
                   [set](TCallContext& c) { set(*nativeSelf<T>(c), c.InputArg(0)); });
}

// Coerces the argument to Integer before reading it. The range is not checked here: Fields tests
// it before use, while Strings and Components pass it to the object.
int index(const TCallContext& c, int i = 0)
{
    return int(coerceToKind(K::Integer, c.InputArg(i)).toInt());
}

// Obj.Name[i]: the getter and setter get the object and the index arguments' context.
template <class T, class G>
void indexedReadOnly(TClassDesc& cls, const char* name, K kind, G get)
{
    // The 1 is the number of index arguments. The getter receives the whole context instead of a
    // ready index, because some properties are indexed by number and others by text.
    cls.DefineIndexedProp(QString::fromLatin1(name), 1, kind,
                          [get](TCallContext& c) { c.ReturnOutputArg(get(*nativeSelf<T>(c), c)); });
}

// Here argument 0 is the index and the assigned value comes after it as argument 1, unlike in
// readWrite. With isDefault the property is also reached by indexing the object directly, as in
// List[0].
template <class T, class G, class S>
void indexedReadWrite(TClassDesc& cls, const char* name, K kind, G get, S set, bool isDefault = false)
{
    cls.DefineIndexedProp(
        QString::fromLatin1(name), 1, kind, [get](TCallContext& c) { c.ReturnOutputArg(get(*nativeSelf<T>(c), c)); },
        [set](TCallContext& c) { set(*nativeSelf<T>(c), c, c.InputArg(1)); }, isDefault);
}

// Names TObject as its parent, so Init runs it after DefineObjectClasses. TDataSet builds on this
// class in turn and gets Name, Tag and the rest from here.
void defineComponent(TScriptEngine& e)
{
    TClassDesc& c = DefineNativeClass<TComponent>(e, QStringLiteral("TComponent"), QStringLiteral("TObject"));
    // Of the classes defined here only TComponent, TStringList and TClientDataSet get a factory.
    // TStrings, TDataSet and TField get none; scripts receive those objects from others.
    SetNativeFactory<TComponent>(c);
    readWrite<TComponent>(c, "Name", K::String, [](TComponent& o) { return TScriptValue(o.Name()); },
                          [](TComponent& o, const TScriptValue& v) { o.SetName(v.toString()); });
    // Tag is as wide as a pointer: it is widened to qint64 for the script and cast back to qintptr
    // on writing.
    readWrite<TComponent>(c, "Tag", K::Integer, [](TComponent& o) { return TScriptValue(qint64(o.Tag())); },
                          [](TComponent& o, const TScriptValue& v) { o.SetTag(qintptr(v.toInt())); });
    // Objects go to scripts as handles made by makeHandle, never as copies, so a script works on
    // the same owner the program does.
    readOnly<TComponent>(c, "Owner", K::Object, [](TComponent& o) { return makeHandle(o.Owner()); });
    readOnly<TComponent>(c, "ComponentCount", K::Integer,
                         [](TComponent& o) { return TScriptValue(qint64(o.ComponentCount())); });
    indexedReadOnly<TComponent>(c, "Components", K::Object,
                                [](TComponent& o, TCallContext& x) { return makeHandle(o.Components(index(x))); });
    method<TComponent>(c, "FindComponent", 1, [](TComponent& o, TCallContext& x) {
        x.ReturnOutputArg(makeHandle(o.FindComponent(str(x, 0))));
    });
}

// TStrings carries the shared members, so they serve any native list typed as TStrings as well as
// the TStringList defined after it.
void defineStrings(TScriptEngine& e)
{
    TClassDesc& s = DefineNativeClass<TStrings>(e, QStringLiteral("TStrings"), QStringLiteral("TObject"));
    readOnly<TStrings>(s, "Count", K::Integer, [](TStrings& o) { return TScriptValue(qint64(o.Count())); });
    readWrite<TStrings>(s, "Text", K::String, [](TStrings& o) { return TScriptValue(o.Text()); },
                        [](TStrings& o, const TScriptValue& v) { o.SetText(v.toString()); });
    readWrite<TStrings>(s, "CommaText", K::String, [](TStrings& o) { return TScriptValue(o.CommaText()); },
                        [](TStrings& o, const TScriptValue& v) { o.SetCommaText(v.toString()); });
    // The final true makes this the default property: List[2] := 'x' ends in Put(2, "x").
    indexedReadWrite<TStrings>(
        s, "Strings", K::String, [](TStrings& o, TCallContext& x) { return TScriptValue(o.Strings(index(x))); },
        [](TStrings& o, TCallContext& x, const TScriptValue& v) { o.Put(index(x), v.toString()); }, true);
    indexedReadOnly<TStrings>(s, "Names", K::String,
                              [](TStrings& o, TCallContext& x) { return TScriptValue(o.Names(index(x))); });
    // The index is a name and not a position, so it is read with str; index() would try to make a
    // number of it.
    indexedReadWrite<TStrings>(
        s, "Values", K::String, [](TStrings& o, TCallContext& x) { return TScriptValue(o.Values(str(x, 0))); },
        [](TStrings& o, TCallContext& x, const TScriptValue& v) { o.SetValues(str(x, 0), v.toString()); });
    // Native int results are widened to qint64 before they become script values, here and in the
    // other members.
    method<TStrings>(s, "Add", 1, [](TStrings& o, TCallContext& x) { x.ReturnOutputArg(qint64(o.Add(str(x, 0)))); });
    method<TStrings>(s, "Insert", 2, [](TStrings& o, TCallContext& x) {
        o.Insert(int(x.InputArg(0).toInt()), str(x, 1));
    });
    method<TStrings>(s, "Delete", 1, [](TStrings& o, TCallContext& x) { o.Delete(int(x.InputArg(0).toInt())); });
    method<TStrings>(s, "Clear", 0, [](TStrings& o, TCallContext&) { o.Clear(); });
    method<TStrings>(s, "IndexOf", 1,
                     [](TStrings& o, TCallContext& x) { x.ReturnOutputArg(qint64(o.IndexOf(str(x, 0)))); });

    // Adds only what TStrings lacks; Count, Add, Strings and the others are reached through the
    // parent class.
    TClassDesc& l = DefineNativeClass<TStringList>(e, QStringLiteral("TStringList"), QStringLiteral("TStrings"));
    SetNativeFactory<TStringList>(l);
    readWrite<TStringList>(l, "Sorted", K::Boolean, [](TStringList& o) { return TScriptValue(o.Sorted()); },
                           [](TStringList& o, const TScriptValue& v) { o.SetSorted(v.toBool()); });
    readWrite<TStringList>(l, "CaseSensitive", K::Boolean,
                           [](TStringList& o) { return TScriptValue(o.CaseSensitive()); },
                           [](TStringList& o, const TScriptValue& v) { o.SetCaseSensitive(v.toBool()); });
    readWrite<TStringList>(l, "Duplicates", K::Integer,
                           [](TStringList& o) { return TScriptValue(qint64(o.Duplicates())); },
                           [](TStringList& o, const TScriptValue& v) {
                               // Compared as 64 bits before the cast, so a huge number can't wrap
                               // round into a valid value: 4294967296 is refused instead of
                               // becoming 0. The test needs dupIgnore and dupError to stay the
                               // lowest and highest elements of the enum.
                               const qint64 d = v.toInt();
                               if (d < dupIgnore || d > dupError)
                                   throw EConvertError(QStringLiteral("%1 is not a valid TDuplicates value").arg(d));
                               o.SetDuplicates(static_cast<TDuplicates>(d));
                           });
    method<TStringList>(l, "Sort", 0, [](TStringList& o, TCallContext&) { o.Sort(); });
}

// Key values as Locate and Lookup take them: one value, or VarArrayOf([...]) for a
// key of several fields.
std::vector<Variant> keyValues(const TScriptValue& v)
{
    std::vector<Variant> values;
    // A single 7 gives {7}, and an array [7, 'X'] gives {7, 'X'} in the same order, which has to
    // be that of the field names. An empty array gives no values; the count is not compared with
    // the names here.
    if (!v.isArray()) {
        values.push_back(v.toVariant());
        return values;
    }
    for (const TScriptValue& e : v.arrayData().items)
        values.push_back(e.toVariant());
    return values;
}

// Locate passes the bits of conv::toSet straight on as TLocateOptions. With ordinals 0 and 1 a set
// of both options is 1 + 2 = 3; if the native values ever moved, the build would stop here instead
// of options being mixed up.
static_assert(loCaseInsensitive == 1u << 0 && loPartialKey == 1u << 1, "script sets give ordinals as bits");

// Locate goes to DefineMethod directly because the method helper can't declare optional arguments;
// the closing 1 says that the last of the three may be omitted.
void cls_locate(TClassDesc& d)
{
    using D = TDataSet;
    d.DefineMethod(QStringLiteral("Locate"), 3, TResultKind::Any, nullptr, [](TCallContext& x) {
        // The options are read only when they were passed; without them the search runs with 0, no
        // option set.
        const TLocateOptions options = x.InputArgCount() > 2 ? TLocateOptions(conv::toSet(x.InputArg(2))) : 0;
        x.ReturnOutputArg(nativeSelf<D>(x)->Locate(str(x, 0), keyValues(x.InputArg(1)), options));
    }, false, 1);
    // Here the third argument is required: it names the fields whose values are wanted, while the
    // first two give the key as in Locate.
    method<D>(d, "Lookup", 3, [](D& o, TCallContext& x) {
        x.ReturnOutputArg(TScriptValue::fromVariant(o.Lookup(str(x, 0), keyValues(x.InputArg(1)), str(x, 2))));
    });
}

// TDataSet comes first and TClientDataSet after it, as the second names the first as its parent.
// Members registered on TDataSet run on the object typed as TDataSet, which is why Filter and
// Filtered need a cast further down.
void defineDataSet(TScriptEngine& e)
{
    TClassDesc& d = DefineNativeClass<TDataSet>(e, QStringLiteral("TDataSet"), QStringLiteral("TComponent"));
    using D = TDataSet;
    // These members forward straight to the dataset. Nothing is caught here, so an exception from
    // the dataset, or from one of its events, leaves the lambda and goes on to the engine.
    method<D>(d, "Open", 0, [](D& o, TCallContext&) { o.Open(); });
    method<D>(d, "Close", 0, [](D& o, TCallContext&) { o.Close(); });
    method<D>(d, "First", 0, [](D& o, TCallContext&) { o.First(); });
    method<D>(d, "Last", 0, [](D& o, TCallContext&) { o.Last(); });
    method<D>(d, "Next", 0, [](D& o, TCallContext&) { o.Next(); });
    method<D>(d, "Prior", 0, [](D& o, TCallContext&) { o.Prior(); });
    method<D>(d, "Append", 0, [](D& o, TCallContext&) { o.Append(); });
    method<D>(d, "Insert", 0, [](D& o, TCallContext&) { o.Insert(); });
    method<D>(d, "Edit", 0, [](D& o, TCallContext&) { o.Edit(); });
    method<D>(d, "Post", 0, [](D& o, TCallContext&) { o.Post(); });
    method<D>(d, "Cancel", 0, [](D& o, TCallContext&) { o.Cancel(); });
    method<D>(d, "Delete", 0, [](D& o, TCallContext&) { o.Delete(); });
    method<D>(d, "Refresh", 0, [](D& o, TCallContext&) { o.Refresh(); });
    method<D>(d, "FieldByName", 1, [](D& o, TCallContext& x) { x.ReturnOutputArg(makeHandle(o.FieldByName(str(x, 0)))); });
    method<D>(d, "FindField", 1, [](D& o, TCallContext& x) { x.ReturnOutputArg(makeHandle(o.FindField(str(x, 0)))); });
    cls_locate(d);
    indexedReadOnly<D>(d, "Fields", K::Object, [](D& o, TCallContext& x) {
        const int i = index(x);
        // Checked before the dataset is asked: with 3 fields the valid indexes are 0 to 2, and -1
        // or 3 raises EListError with the number in its text.
        if (i < 0 || i >= o.FieldCount())
            throw EListError(QStringLiteral("List index out of bounds (%1)").arg(i));
        return makeHandle(o.Fields(i));
    });
    // DataSet['A'] is the field's value; DataSet['A;B'] the values of both, as an array.
    indexedReadWrite<D>(
        d, "FieldValues", K::Empty,
        [](D& o, TCallContext& x) {
            // Names are trimmed one by one, so 'A; B' works like 'A;B'. Empty parts are kept by
            // split: 'A;' counts as two names, the second empty, and takes the array path.
            const QStringList names = str(x, 0).split(u';');
            if (names.size() == 1)
                return TScriptValue::fromVariant(o.FieldByName(names[0].trimmed())->Value());
            // The values stand in the order of the names, the order the setter expects them in, so
            // what was read can be assigned back under the same names.
            std::vector<TScriptValue> values;
            for (const QString& n : names)
                values.push_back(TScriptValue::fromVariant(o.FieldByName(n.trimmed())->Value()));
            return TScriptValue::array(std::move(values));
        },
        [](D& o, TCallContext& x, const TScriptValue& v) {
            const QStringList names = str(x, 0).split(u';');
            if (names.size() == 1) {
                // A single name takes the value as it is, without looking for an array.
                // FieldByName's result is used at once, so this relies on an unknown name not
                // coming back as null.
                o.FieldByName(names[0].trimmed())->SetValue(v.toVariant());
                return;
            }
            const auto& items = v.arrayData().items;
            // Compared before the first assignment, so a wrong count changes no field: three
            // values for 'A;B' give "3 values for 2 fields".
            if (items.size() != size_t(names.size()))
                throw EScriptError(QStringLiteral("%1 values for %2 fields").arg(items.size()).arg(names.size()));
            // Assigned from left to right with no way back: if the second field refuses its value,
            // the first keeps its new one.
            for (int i = 0; i < names.size(); ++i)
                o.FieldByName(names[i].trimmed())->SetValue(items[size_t(i)].toVariant());
        },
        true);
    readWrite<D>(d, "Active", K::Boolean, [](D& o) { return TScriptValue(o.Active()); },
                 [](D& o, const TScriptValue& v) { o.SetActive(v.toBool()); });
    readOnly<D>(d, "Eof", K::Boolean, [](D& o) { return TScriptValue(o.Eof()); });
    readOnly<D>(d, "Bof", K::Boolean, [](D& o) { return TScriptValue(o.Bof()); });
    readOnly<D>(d, "IsEmpty", K::Boolean, [](D& o) { return TScriptValue(o.IsEmpty()); });
    readOnly<D>(d, "Modified", K::Boolean, [](D& o) { return TScriptValue(o.Modified()); });
    readOnly<D>(d, "RecordCount", K::Integer, [](D& o) { return TScriptValue(qint64(o.RecordCount())); });
    readOnly<D>(d, "FieldCount", K::Integer, [](D& o) { return TScriptValue(qint64(o.FieldCount())); });
    // Goes out as an ordinal, to be compared with the dsBrowse, dsEdit and other constants that
    // TatDBLibrary::Init adds.
    readOnly<D>(d, "State", K::Integer, [](D& o) { return TScriptValue(qint64(o.State())); });
    readWrite<D>(d, "RecNo", K::Integer, [](D& o) { return TScriptValue(qint64(o.RecNo())); },
                 [](D& o, const TScriptValue& v) { o.SetRecNo(int(v.toInt())); });
    // A table's own server-side filter hides the dataset engine's client-side one, also
    // when the script reaches the table as a plain dataset.
    readWrite<D>(d, "Filter", K::String,
                 [](D& o) {
                     // The object is typed as TDataSet here, so only a cast at run time can tell a
                     // TTB. For other datasets it gives null and the dataset's own filter is used.
                     auto* t = dynamic_cast<TTB*>(&o);
                     return TScriptValue(t ? t->Filter() : o.Filter());
                 },
                 [](D& o, const TScriptValue& v) {
                     // Has to choose as the getter does, or a script would set one filter and read
                     // back the other.
                     if (auto* t = dynamic_cast<TTB*>(&o))
                         t->SetFilter(v.toString());
                     else
                         o.SetFilter(v.toString());
                 });
    // Makes the same choice as Filter. The two belong together: text set on the table with the
    // switch set on the base dataset would not work as one filter.
    readWrite<D>(d, "Filtered", K::Boolean,
                 [](D& o) {
                     auto* t = dynamic_cast<TTB*>(&o);
                     return TScriptValue(t ? t->Filtered() : o.Filtered());
                 },
                 [](D& o, const TScriptValue& v) {
                     if (auto* t = dynamic_cast<TTB*>(&o))
                         t->SetFiltered(v.toBool());
                     else
                         o.SetFiltered(v.toBool());
                 });

    const QString notify = QStringLiteral("TDataSetNotifyEvent");
    // Pairs of script name and pointer to member. They can share one table because the events have
    // the same type; a further event of that type needs just one more row.
    const std::pair<const char*, TDataSetNotifyEvent D::*> notifyEvents[] = {
        {"BeforeOpen", &D::BeforeOpen}, {"AfterOpen", &D::AfterOpen}, {"BeforeClose", &D::BeforeClose},
        {"AfterClose", &D::AfterClose}, {"BeforeInsert", &D::BeforeInsert}, {"AfterInsert", &D::AfterInsert},
        {"BeforeEdit", &D::BeforeEdit}, {"AfterEdit", &D::AfterEdit}, {"BeforePost", &D::BeforePost},
        {"AfterPost", &D::AfterPost}, {"BeforeCancel", &D::BeforeCancel}, {"AfterCancel", &D::AfterCancel},
        {"BeforeDelete", &D::BeforeDelete}, {"AfterDelete", &D::AfterDelete}, {"BeforeScroll", &D::BeforeScroll},
        {"AfterScroll", &D::AfterScroll}, {"BeforeRefresh", &D::BeforeRefresh}, {"AfterRefresh", &D::AfterRefresh},
        {"OnNewRecord", &D::OnNewRecord}, {"OnCalcFields", &D::OnCalcFields},
    };
    for (const auto& [name, member] : notifyEvents)
        DefineNativeEvent(d, QString::fromLatin1(name), notify, member);
    // These handlers take the exception and an action besides the dataset, so they have a
    // different member type and can't join the table above.
    const QString error = QStringLiteral("TDataSetErrorEvent");
    DefineNativeEvent(d, QStringLiteral("OnEditError"), error, &D::OnEditError);
    DefineNativeEvent(d, QStringLiteral("OnPostError"), error, &D::OnPostError);
    DefineNativeEvent(d, QStringLiteral("OnDeleteError"), error, &D::OnDeleteError);

    TClassDesc& c = DefineNativeClass<TClientDataSet>(e, QStringLiteral("TClientDataSet"), QStringLiteral("TDataSet"));
    SetNativeFactory<TClientDataSet>(c);
    using C = TClientDataSet;
    // The argument is narrowed to int for the dataset, and the number it returns goes back to the
    // script.
    method<C>(c, "ApplyUpdates", 1, [](C& o, TCallContext& x) {
        x.ReturnOutputArg(qint64(o.ApplyUpdates(int(x.InputArg(0).toInt()))));
    });
    method<C>(c, "CancelUpdates", 0, [](C& o, TCallContext&) { o.CancelUpdates(); });
    method<C>(c, "CreateDataSet", 0, [](C& o, TCallContext&) { o.CreateDataSet(); });
    method<C>(c, "EmptyDataSet", 0, [](C& o, TCallContext&) { o.EmptyDataSet(); });
    readOnly<C>(c, "ChangeCount", K::Integer, [](C& o) { return TScriptValue(qint64(o.ChangeCount())); });
}

// The parent is TObject, not TComponent, so Name, Tag and Owner are not among the members a script
// finds on a field through this class.
void defineField(TScriptEngine& e)
{
    TClassDesc& f = DefineNativeClass<TField>(e, QStringLiteral("TField"), QStringLiteral("TObject"));
    using F = TField;
    readWrite<F>(f, "AsString", K::String, [](F& o) { return TScriptValue(o.AsString()); },
                 [](F& o, const TScriptValue& v) { o.SetAsString(v.toString()); });
    // Script integers have 64 bits and the field's setter takes an int, so a value assigned here
    // has to fit in one.
    readWrite<F>(f, "AsInteger", K::Integer, [](F& o) { return TScriptValue(qint64(o.AsInteger())); },
                 [](F& o, const TScriptValue& v) { o.SetAsInteger(int(v.toInt())); });
    readWrite<F>(f, "AsFloat", K::Double, [](F& o) { return TScriptValue(o.AsFloat()); },
                 [](F& o, const TScriptValue& v) { o.SetAsFloat(v.toDouble()); });
    readWrite<F>(f, "AsBoolean", K::Boolean, [](F& o) { return TScriptValue(o.AsBoolean()); },
                 [](F& o, const TScriptValue& v) { o.SetAsBoolean(v.toBool()); });
    // Built with TScriptValue::dateTime so that the value carries the DateTime kind the property
    // declares.
    readWrite<F>(f, "AsDateTime", K::DateTime, [](F& o) { return TScriptValue::dateTime(o.AsDateTime()); },
                 [](F& o, const TScriptValue& v) { o.SetAsDateTime(v.toDateTime()); });
    // K::Empty is declared because the kind depends on the field; the value passes as a Variant
    // both ways. FieldValues on the dataset is declared likewise.
    readWrite<F>(f, "Value", K::Empty, [](F& o) { return TScriptValue::fromVariant(o.Value()); },
                 [](F& o, const TScriptValue& v) { o.SetValue(v.toVariant()); });
    readOnly<F>(f, "IsNull", K::Boolean, [](F& o) { return TScriptValue(o.IsNull()); });
    readOnly<F>(f, "FieldName", K::String, [](F& o) { return TScriptValue(o.FieldName()); });
    readOnly<F>(f, "FieldKind", K::Integer, [](F& o) { return TScriptValue(qint64(o.FieldKind())); });
    // An ordinal too; the ft constants added in TatDBLibrary::Init are what scripts compare it
    // with.
    readOnly<F>(f, "DataType", K::Integer, [](F& o) { return TScriptValue(qint64(o.DataType())); });
    readOnly<F>(f, "Size", K::Integer, [](F& o) { return TScriptValue(qint64(o.Size())); });
    readOnly<F>(f, "DataSet", K::Object, [](F& o) { return makeHandle(o.DataSet()); });
    readWrite<F>(f, "DisplayLabel", K::String, [](F& o) { return TScriptValue(o.DisplayLabel()); },
                 [](F& o, const TScriptValue& v) { o.SetDisplayLabel(v.toString()); });
    readWrite<F>(f, "ReadOnly", K::Boolean, [](F& o) { return TScriptValue(o.ReadOnly()); },
                 [](F& o, const TScriptValue& v) { o.SetReadOnly(v.toBool()); });
    readWrite<F>(f, "Required", K::Boolean, [](F& o) { return TScriptValue(o.Required()); },
                 [](F& o, const TScriptValue& v) { o.SetRequired(v.toBool()); });
    readWrite<F>(f, "Visible", K::Boolean, [](F& o) { return TScriptValue(o.Visible()); },
                 [](F& o, const TScriptValue& v) { o.SetVisible(v.toBool()); });
    method<F>(f, "Clear", 0, [](F& o, TCallContext&) { o.Clear(); });
    // The type name ties the event to the adapter registered under the same text in
    // TatDBLibrary::Init, so the two have to be spelled alike.
    const QString notify = QStringLiteral("TFieldNotifyEvent");
    DefineNativeEvent(f, QStringLiteral("OnChange"), notify, &F::OnChange);
    DefineNativeEvent(f, QStringLiteral("OnValidate"), notify, &F::OnValidate);
}

} // namespace

void TatClassesLibrary::Init(TScriptEngine& engine)
{
    // Goes first because TComponent and TStrings both name TObject as their parent.
    DefineObjectClasses(engine);
    defineComponent(engine);
    defineStrings(engine);
    TClassDesc& g = engine.Globals(*this);
    // The same ordinals that the Duplicates property of TStringList accepts and returns.
    g.AddConstant(QStringLiteral("dupIgnore"), qint64(dupIgnore));
    g.AddConstant(QStringLiteral("dupAccept"), qint64(dupAccept));
    g.AddConstant(QStringLiteral("dupError"), qint64(dupError));
}

void TatDBLibrary::Init(TScriptEngine& engine)
{
    // Brings in the other library before anything is defined here, since TDataSet names TComponent
    // as its parent.
    engine.AddLibrary(QStringLiteral("Classes"));
    // A static local is initialized once per process, so the adapters are registered on the first
    // Init only, however many engines load the library. It stands before the classes so that the
    // adapters exist by the time events are defined.
    static const bool adapters = [] {
        DefineEventAdapter<void(TDataSet*)>(QStringLiteral("TDataSetNotifyEvent"));
        DefineEventAdapter<void(TField*)>(QStringLiteral("TFieldNotifyEvent"));
        // The parameters have to match the native event's signature. The action is passed by
        // reference; daFail, daAbort and daRetry below are its values for scripts.
        DefineEventAdapter<void(TDataSet*, Exception&, TDataAction&)>(QStringLiteral("TDataSetErrorEvent"));
        return true;
    }();
    (void)adapters;
    defineDataSet(engine);
    defineField(engine);
    TClassDesc& g = engine.Globals(*this);
    // The values come from the native enums and not from written numbers, so they stay equal to
    // what State and DataType return.
    const std::pair<const char*, int> constants[] = {
        {"dsInactive", dsInactive}, {"dsBrowse", dsBrowse}, {"dsEdit", dsEdit}, {"dsInsert", dsInsert},
        {"dsSetKey", dsSetKey}, {"dsCalcFields", dsCalcFields}, {"daFail", daFail}, {"daAbort", daAbort},
        {"daRetry", daRetry}, {"ftString", ftString}, {"ftInteger", ftInteger}, {"ftFloat", ftFloat},
        {"ftDateTime", ftDateTime}, {"ftBoolean", ftBoolean},
    };
    for (const auto& [name, value] : constants)
        g.AddConstant(QString::fromLatin1(name), qint64(value));
    // Called last, with the dataset and field classes already defined, and given the same globals
    // so that it can add to them.
    DefineDataObjects(engine, g);
}

} // namespace zeq::scripting
