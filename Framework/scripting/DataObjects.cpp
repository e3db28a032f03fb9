// TObject, TList, TFields, TParams, TParam, TSQLQuery and TDataSource as scripts hold them.
#include "Framework/scripting/DataObjects.h"

#include "Framework/scripting/NativeBinder.h"
#include "platform/dataset/DataSource.h"
#include "platform/dataset/Query.h"
#include "platform/script/Events.h"

#include <vector>

namespace zeq::scripting {

using namespace zeq::script;

namespace {

using K = TScriptValueKind;

QString s(const char* name)
{
    return QString::fromLatin1(name);
}

// A script's list of objects (or any values); holds them as scripts do, never owns them.
class TScriptList
{
public:
    int Count() const { return int(items_.size()); }
    // Check throws EListError before the vector is reached, so scripts see the VCL's list error
    // and not a C++ one.
    const TScriptValue& At(qint64 i) const { return items_.at(Check(i)); }
    void Put(qint64 i, TScriptValue v) { items_.at(Check(i)) = std::move(v); }
    // Returns the new item's index: 0 for the first one added.
    int Add(TScriptValue v)
    {
        items_.push_back(std::move(v));
        return Count() - 1;
    }
    void Insert(qint64 i, TScriptValue v)
    {
        // An index equal to Count is allowed and appends, which Check alone would refuse; it is
        // called here only to throw. With three items, 3 appends and 4 raises the error.
        if (i < 0 || i > Count())
            Check(i);
        items_.insert(items_.begin() + i, std::move(v));
    }
    // Later items move down by one. Only the reference leaves the list; the object it points to is
    // not freed.
    void Delete(qint64 i) { items_.erase(items_.begin() + qsizetype(Check(i))); }
    int IndexOf(const TScriptValue& v) const
    {
        for (size_t i = 0; i < items_.size(); ++i)
            if (Same(items_[i], v))
                return int(i);
        return -1;
    }
    void Clear() { items_.clear(); }
    // Both indexes are checked before anything moves, so a bad one leaves the list unchanged.
    void Exchange(qint64 a, qint64 b) { std::swap(items_.at(Check(a)), items_.at(Check(b))); }
    // The token expires when the list is destroyed, so a holder can find out that the list is gone
    // without touching it.
    std::weak_ptr<void> AliveToken() const { return alive_; }

private:
    // Objects by identity (nil matching nil, a freed one matching nothing), other values by
    // value; never an object with a number.
    static const void* Key(const TScriptValue& v)
    {
        // Callers must pass an object value, as the reference is used without a null test.
        const TObjectRef* r = v.objectRef();
        if (r->isNative())
            return r->alive.expired() ? nullptr : r->native;
        return r->object.data();
    }
    static bool Same(const TScriptValue& a, const TScriptValue& b)
    {
        // Empty, null and a reference that was never set all count as nil. wasSet tells the last
        // apart from a reference whose object has since been freed, which is not nil.
        auto isNil = [](const TScriptValue& v) {
            if (v.isEmpty() || v.isNull())
                return true;
            const TObjectRef* r = v.isObject() ? v.objectRef() : nullptr;
            return r && !r->wasSet && !r->isNative() && !r->object;
        };
        // Settled first, so that below this point neither side is nil and a null key can only mean
        // a freed object or a value that is no object.
        if (isNil(a) || isNil(b))
            return isNil(a) && isNil(b);
        if (a.isObject() || b.isObject()) {
            const void* ka = a.isObject() ? Key(a) : nullptr;
            // A null ka fails the test, so two freed objects never match each other. A number
            // against an object fails from either side: as a it has no key, as b it is no object.
            return ka && b.isObject() && ka == Key(b);
        }
        return valuesEqual(a, b);
    }
    size_t Check(qint64 i) const
    {
        // The comparison is made on the full 64-bit index, before the cast to size_t would turn -1
        // into a huge number.
        if (i < 0 || i >= Count())
            throw EListError(QStringLiteral("List index out of bounds (%1)").arg(i));
        return size_t(i);
    }
    std::vector<TScriptValue> items_;
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

// Registers f as a script method of T, called with the object and the call context. f returns
// nothing itself: a result goes back through ReturnOutputArg, and a method such as Clear simply
// sets none.
template <class T, class F>
TMethodDesc& method(TClassDesc& cls, const char* name, int argc, F f)
{
    return cls.DefineMethod(s(name), argc, TResultKind::Any, nullptr, [f](TCallContext& c) { f(*nativeSelf<T>(c), c); });
}

void defineList(TScriptEngine& e)
{
    using L = TScriptList;
    TClassDesc& l = DefineNativeClass<L>(e, s("TList"), s("TObject"));
    SetNativeFactory<L>(l);
    l.DefineProp(s("Count"), K::Integer, [](TCallContext& c) { c.ReturnOutputArg(qint64(nativeSelf<L>(c)->Count())); });
    method<L>(l, "Add", 1, [](L& o, TCallContext& c) { c.ReturnOutputArg(qint64(o.Add(c.InputArg(0)))); });
    method<L>(l, "Insert", 2, [](L& o, TCallContext& c) { o.Insert(c.InputArg(0).toInt(), c.InputArg(1)); });
    method<L>(l, "Delete", 1, [](L& o, TCallContext& c) { o.Delete(c.InputArg(0).toInt()); });
    // Deletes the first match only and returns the index it had, or -1 with the list unchanged
    // when nothing matches.
    method<L>(l, "Remove", 1, [](L& o, TCallContext& c) {
        const int i = o.IndexOf(c.InputArg(0));
        if (i >= 0)
            o.Delete(i);
        c.ReturnOutputArg(qint64(i));
    });
    method<L>(l, "IndexOf", 1, [](L& o, TCallContext& c) { c.ReturnOutputArg(qint64(o.IndexOf(c.InputArg(0)))); });
    method<L>(l, "Clear", 0, [](L& o, TCallContext&) { o.Clear(); });
    method<L>(l, "Exchange", 2, [](L& o, TCallContext& c) { o.Exchange(c.InputArg(0).toInt(), c.InputArg(1).toInt()); });
    method<L>(l, "First", 0, [](L& o, TCallContext& c) { c.ReturnOutputArg(o.At(0)); });
    // On an empty list this asks for index -1, so Check raises the list error, as First does with
    // index 0.
    method<L>(l, "Last", 0, [](L& o, TCallContext& c) { c.ReturnOutputArg(o.At(o.Count() - 1)); });
    method<L>(l, "Items", 1, [](L& o, TCallContext& c) { c.ReturnOutputArg(o.At(c.InputArg(0).toInt())); });
    method<L>(l, "Put", 2, [](L& o, TCallContext& c) { o.Put(c.InputArg(0).toInt(), c.InputArg(1)); });
}

// A part of an object that has no life of its own (a dataset's fields, a query's
// parameters): a handle on the holder under a tag type, alive while the holder is.
struct TFieldsTag {};
struct TParamsTag {};

// The operations for a view handle. Its pointer is really a Holder, while root and type name the
// Tag, so the engine tells a dataset's fields from the dataset itself although both share one
// address.
template <class Tag, class Holder>
TNativeOps viewOps()
{
    TNativeOps ops;
    ops.root = &typeid(Tag);
    ops.type = &typeid(Tag);
    ops.isA = [](void*) { return true; };
    ops.destroy = [](void*) {}; // never made by a script, so never freed by one
    ops.hasOwner = [](void*) { return true; };
    // The view borrows the holder's token, so a script that keeps the fields of a freed dataset
    // holds an expired handle.
    ops.alive = [](void* p) -> std::weak_ptr<void> { return static_cast<Holder*>(p)->AliveToken(); };
    return ops;
}

// Holder is deduced from the argument and must be the same type that viewOps and viewSelf use for
// this Tag: the pointer passes through void*, and casting it back to another base could give a
// wrong address.
template <class Tag, class Holder>
TScriptValue makeView(Holder* h)
{
    if (!h)
        return TScriptValue::object(nullptr);
    return TScriptValue::native(h, typeid(Tag), typeid(Tag), h->AliveToken());
}

template <class Tag, class Holder>
Holder& viewSelf(const TCallContext& c)
{
    // The tag must be checked before the cast below, as void* carries no type of its own and a
    // wrong one would go unnoticed.
    if (!c.CurrentNativeRoot() || *c.CurrentNativeRoot() != typeid(Tag))
        throw EInvalidCast(QStringLiteral("Conversão de classe inválida"));
    return *static_cast<Holder*>(c.CurrentNative());
}

TField* fieldAt(const TDataSet& d, qint64 i)
{
    // Checked as 64 bits before narrowing: 4294967296 would become 0 as an int and quietly return
    // the first field.
    if (i < 0 || i >= d.FieldCount())
        throw EListError(QStringLiteral("List index out of bounds (%1)").arg(i));
    return d.Fields(int(i));
}

void defineFields(TScriptEngine& e, TClassDesc& dataSet)
{
    TClassDesc& f = e.DefineNativeClass(s("TFields"), s("TObject"), viewOps<TFieldsTag, TDataSet>());
    auto self = [](const TCallContext& c) -> TDataSet& { return viewSelf<TFieldsTag, TDataSet>(c); };
    f.DefineProp(s("Count"), K::Integer, [self](TCallContext& c) { c.ReturnOutputArg(qint64(self(c).FieldCount())); });
    // The view's pointer is the dataset itself, so the way back from the fields is just a handle
    // on the same object.
    f.DefineProp(s("DataSet"), K::Object, [self](TCallContext& c) { c.ReturnOutputArg(makeHandle(&self(c))); });
    f.DefineMethod(s("Items"), 1, TResultKind::Class, nullptr,
                   [self](TCallContext& c) { c.ReturnOutputArg(makeHandle(fieldAt(self(c), c.InputArg(0).toInt()))); });
    // The same lookup as Items, offered as an indexed property; the empty setter gives scripts no
    // way to replace a field.
    f.DefineIndexedProp(
        s("Fields"), 1, K::Object,
        [self](TCallContext& c) { c.ReturnOutputArg(makeHandle(fieldAt(self(c), c.InputArg(0).toInt()))); }, {}, true);
    f.DefineMethod(s("FieldByName"), 1, TResultKind::Class, nullptr, [self](TCallContext& c) {
        c.ReturnOutputArg(makeHandle(self(c).FieldByName(c.InputArg(0).toString())));
    });
    f.DefineMethod(s("FindField"), 1, TResultKind::Class, nullptr, [self](TCallContext& c) {
        c.ReturnOutputArg(makeHandle(self(c).FindField(c.InputArg(0).toString())));
    });
    // Each read builds a new view from the current dataset. Nothing is stored, so there is no
    // second object to keep in step or to free.
    dataSet.DefineProp(s("Fields"), K::Object,
                       [](TCallContext& c) { c.ReturnOutputArg(makeView<TFieldsTag>(nativeSelf<TDataSet>(c))); });
}

TScriptValue paramValue(const TParam& p)
{
    return TScriptValue::fromVariant(p.Value());
}

void defineParams(TScriptEngine& e)
{
    TClassDesc& p = DefineNativeClass<TParam>(e, s("TParam"), s("TObject"));
    using P = TParam;
    // Turns a getter and setter on TParam into a script property. get and set are captured by
    // value because the stored closures outlive this function; p is captured by reference because
    // it is used only during the calls below.
    auto prop = [&p](const char* name, K kind, auto get, auto set) {
        p.DefineProp(
            s(name), kind, [get](TCallContext& c) { c.ReturnOutputArg(get(*nativeSelf<P>(c))); },
            [set](TCallContext& c) { set(*nativeSelf<P>(c), c.InputArg(0)); });
    };
    // Value has no fixed kind, unlike the As... properties below: it passes through a variant both
    // ways, so the script gets whatever kind the parameter holds.
    prop("Value", K::Empty, paramValue, [](P& o, const TScriptValue& v) { o.SetValue(v.toVariant()); });
    prop("AsString", K::String, [](P& o) { return TScriptValue(o.AsString()); },
         [](P& o, const TScriptValue& v) { o.SetAsString(v.toString()); });
    prop("AsInteger", K::Integer, [](P& o) { return TScriptValue(qint64(o.AsInteger())); },
         [](P& o, const TScriptValue& v) { o.SetAsInteger(int(v.toInt())); });
    prop("AsFloat", K::Double, [](P& o) { return TScriptValue(o.AsFloat()); },
         [](P& o, const TScriptValue& v) { o.SetAsFloat(v.toDouble()); });
    prop("AsBoolean", K::Boolean, [](P& o) { return TScriptValue(o.AsBoolean()); },
         [](P& o, const TScriptValue& v) { o.SetAsBoolean(v.toBool()); });
    prop("AsDateTime", K::DateTime, [](P& o) { return TScriptValue::dateTime(o.AsDateTime()); },
         [](P& o, const TScriptValue& v) { o.SetAsDateTime(v.toDateTime()); });
    prop("DataType", K::Integer, [](P& o) { return TScriptValue(qint64(o.DataType())); },
         [](P& o, const TScriptValue& v) {
             // Tested as a number before the cast, so the enum never receives a value outside
             // ftUnknown to ftSingle; a bad one raises EConvertError and leaves the type
             // unchanged.
             const qint64 t = v.toInt();
             if (t < ftUnknown || t > ftSingle)
                 throw EConvertError(QStringLiteral("%1 is not a valid TFieldType value").arg(t));
             o.SetDataType(static_cast<TFieldType>(t));
         });
    p.DefineProp(s("Name"), K::String, [](TCallContext& c) { c.ReturnOutputArg(nativeSelf<P>(c)->Name()); });
    p.DefineProp(s("IsNull"), K::Boolean, [](TCallContext& c) { c.ReturnOutputArg(nativeSelf<P>(c)->IsNull()); });
    p.DefineMethod(s("Clear"), 0, TResultKind::None, nullptr, [](TCallContext& c) { nativeSelf<P>(c)->Clear(); });

    // The view points to the query, not to its TParams, because the query is what supplies the
    // alive token.
    TClassDesc& ps = e.DefineNativeClass(s("TParams"), s("TObject"), viewOps<TParamsTag, TSQLQuery>());
    // Params() is asked for again at each call, so no reference to the list is kept between calls.
    auto self = [](const TCallContext& c) -> TParams& { return viewSelf<TParamsTag, TSQLQuery>(c).Params(); };
    ps.DefineProp(s("Count"), K::Integer, [self](TCallContext& c) { c.ReturnOutputArg(qint64(self(c).Count())); });
    // One reader serves both the Items method and the Items indexed property below, so their
    // bounds and errors cannot drift apart.
    auto item = [self](TCallContext& c) {
        TParams& all = self(c);
        const qint64 i = c.InputArg(0).toInt();
        if (i < 0 || i >= all.Count())
            throw EListError(QStringLiteral("List index out of bounds (%1)").arg(i));
        c.ReturnOutputArg(makeHandle(&all[int(i)]));
    };
    ps.DefineMethod(s("Items"), 1, TResultKind::Class, nullptr, item);
    ps.DefineIndexedProp(s("Items"), 1, K::Object, item, {}, true);
    ps.DefineMethod(s("ParamByName"), 1, TResultKind::Class, nullptr, [self](TCallContext& c) {
        c.ReturnOutputArg(makeHandle(&self(c).ParamByName(c.InputArg(0).toString())));
    });
    ps.DefineMethod(s("FindParam"), 1, TResultKind::Class, nullptr, [self](TCallContext& c) {
        c.ReturnOutputArg(makeHandle(self(c).FindParam(c.InputArg(0).toString())));
    });
}

void defineQuery(TScriptEngine& e)
{
    using Q = TSQLQuery;
    // With TDataSet as its parent, the Fields property defined in defineFields belongs to queries
    // as well.
    TClassDesc& q = DefineNativeClass<Q>(e, s("TSQLQuery"), s("TDataSet"));
    // nativeSelf<Q> makes the holder a TSQLQuery, the type the TParams view casts back to.
    q.DefineProp(s("Params"), K::Object, [](TCallContext& c) { c.ReturnOutputArg(makeView<TParamsTag>(nativeSelf<Q>(c))); });
    q.DefineProp(s("ParamCount"), K::Integer,
                 [](TCallContext& c) { c.ReturnOutputArg(qint64(nativeSelf<Q>(c)->ParamCount())); });
    // SQL is one string for scripts, not a string list, so they read and assign the whole text at
    // once.
    q.DefineProp(
        s("SQL"), K::String, [](TCallContext& c) { c.ReturnOutputArg(nativeSelf<Q>(c)->SQL()); },
        [](TCallContext& c) { nativeSelf<Q>(c)->SetSQL(c.InputArg(0).toString()); });
    method<Q>(q, "ParamByName", 1,
              [](Q& o, TCallContext& c) { c.ReturnOutputArg(makeHandle(&o.ParamByName(c.InputArg(0).toString()))); });
}

void defineDataSource(TScriptEngine& e)
{
    using S = TDataSource;
    TClassDesc& d = DefineNativeClass<S>(e, s("TDataSource"), s("TComponent"));
    SetNativeFactory<S>(d);
    d.DefineProp(
        s("DataSet"), K::Object, [](TCallContext& c) { c.ReturnOutputArg(makeHandle(nativeSelf<S>(c)->DataSet())); },
        [](TCallContext& c) { nativeSelf<S>(c)->SetDataSet(handleCast<TDataSet>(c.InputArg(0))); });
    d.DefineProp(
        s("Enabled"), K::Boolean, [](TCallContext& c) { c.ReturnOutputArg(nativeSelf<S>(c)->Enabled()); },
        [](TCallContext& c) { nativeSelf<S>(c)->SetEnabled(c.InputArg(0).toBool()); });
    d.DefineProp(
        s("AutoEdit"), K::Boolean, [](TCallContext& c) { c.ReturnOutputArg(nativeSelf<S>(c)->AutoEdit()); },
        [](TCallContext& c) { nativeSelf<S>(c)->SetAutoEdit(c.InputArg(0).toBool()); });
    // The state goes out as its ordinal, to be compared with ds... constants such as dsOpening,
    // which DefineDataObjects adds to the globals.
    d.DefineProp(s("State"), K::Integer, [](TCallContext& c) { c.ReturnOutputArg(qint64(nativeSelf<S>(c)->State())); });
    method<S>(d, "Edit", 0, [](S& o, TCallContext&) { o.Edit(); });
    // The event type names here must match those given to DefineEventAdapter in DefineDataObjects,
    // and the adapter's signature must match the member's: this one passes a field besides the
    // data source, the two below only the source.
    DefineNativeEvent(d, s("OnDataChange"), s("TDataChangeEvent"), &S::OnDataChange);
    DefineNativeEvent(d, s("OnStateChange"), s("TDataSourceNotifyEvent"), &S::OnStateChange);
    DefineNativeEvent(d, s("OnUpdateData"), s("TDataSourceNotifyEvent"), &S::OnUpdateData);
}

} // namespace

// TObject goes first because defineList names it as the parent of TList.
void DefineObjectClasses(TScriptEngine& engine)
{
    engine.DefineClass(s("TObject"));
    defineList(engine);
}

void DefineDataObjects(TScriptEngine& engine, TClassDesc& globals)
{
    // The adapters are registered without an engine, so the static initialiser does it once per
    // process, however many engines this function is called for.
    static const bool adapters = [] {
        DefineEventAdapter<void(TDataSource*, TField*)>(s("TDataChangeEvent"));
        DefineEventAdapter<void(TDataSource*)>(s("TDataSourceNotifyEvent"));
        return true;
    }();
    (void)adapters;
    defineFields(engine, engine.DefineClass(s("TDataSet"))); // declared already: its descriptor
    defineParams(engine);
    defineQuery(engine);
    defineDataSource(engine);
    // The table mixes enumerators of several enums, so each is held as a plain int and widened to
    // the script's 64-bit integer in the loop.
    const std::pair<const char*, int> constants[] = {
        {"dsFilter", dsFilter}, {"dsNewValue", dsNewValue}, {"dsOldValue", dsOldValue}, {"dsCurValue", dsCurValue},
        {"dsBlockRead", dsBlockRead}, {"dsInternalCalc", dsInternalCalc}, {"dsOpening", dsOpening},
        {"fkData", fkData}, {"fkCalculated", fkCalculated}, {"fkLookup", fkLookup}, {"fkInternalCalc", fkInternalCalc},
        {"fkAggregate", fkAggregate}, {"ftUnknown", ftUnknown}, {"ftSmallint", ftSmallint}, {"ftWord", ftWord},
        {"ftCurrency", ftCurrency}, {"ftBCD", ftBCD}, {"ftDate", ftDate}, {"ftTime", ftTime}, {"ftBytes", ftBytes},
        {"ftVarBytes", ftVarBytes}, {"ftAutoInc", ftAutoInc}, {"ftBlob", ftBlob}, {"ftMemo", ftMemo},
        {"ftGraphic", ftGraphic}, {"ftFixedChar", ftFixedChar}, {"ftWideString", ftWideString},
        {"ftLargeint", ftLargeint}, {"ftTimeStamp", ftTimeStamp}, {"ftFMTBcd", ftFMTBcd}, {"ftWideMemo", ftWideMemo},
        {"ftLongWord", ftLongWord}, {"ftShortint", ftShortint}, {"ftByte", ftByte}, {"ftExtended", ftExtended},
        {"ftSingle", ftSingle},
    };
    for (const auto& [name, value] : constants)
        globals.AddConstant(s(name), qint64(value));
    // TLocateOptions elements: ordinals, so [loCaseInsensitive, loPartialKey] gives the option bits.
    globals.AddConstant(s("loCaseInsensitive"), qint64(0));
    // Ordinal 1 stands for bit 2, so a set with both options gives 1 | 2 = 3. Adding the bit
    // values here instead would shift them twice.
    globals.AddConstant(s("loPartialKey"), qint64(1));
}

} // namespace zeq::scripting
