// Expressions: their evaluation nodes, and the parser's expressions, designators and names
// (the operators' are in InterpreterOperators.cpp).
#include "platform/script/InterpreterParser.h"

namespace zeq::script {

namespace {

// A local or parameter of an enclosing routine, reached through the frames' static links.
struct TOuterLocalExpr : TExpr
{
    // A slot in the frame that declares the variable, which lies depth static links out from the
    // running one. With depth 2 the walk is f.outer, then outer again, and slot is looked up
    // there.
    int depth, slot;
    bool byRef;
    TOuterLocalExpr(int d, int s, bool r) : depth(d), slot(s), byRef(r) {}
    // eval, ref, peek and assign all go through here, so a read and a write reach the same
    // storage. The frame is found anew on each use, since the same node runs in a different frame
    // at each call of its routine.
    TScriptValue* place(TScriptFrame& f) const
    {
        TScriptFrame* p = &f;
        for (int i = 0; i < depth; ++i)
            p = p->outer;
        // A parameter passed by reference has its pointer in refs and not its value in locals. The
        // parser fixes byRef from the declaring scope, and a wrong flag would read the wrong
        // table.
        return byRef ? p->refs[slot] : &p->locals[slot];
    }
    TScriptValue eval(TScriptFrame& f) const override { return *place(f); }
    TScriptValue* ref(TScriptFrame& f) const override { return place(f); }
    const TScriptValue* peek(TScriptFrame& f) const override { return place(f); }
    bool isLvalue() const override { return true; }
    void assign(TScriptFrame& f, const TScriptValue& v) const override { *place(f) = v; }
};

// One of the process format settings, read and written where the formatting routines find it.
struct TFormatSettingExpr : TExpr
{
    // The number findFormatSetting gave for the name; the parser builds this node only when it is
    // not negative.
    int index;
    explicit TFormatSettingExpr(int i) : index(i) {}
    TScriptValue eval(TScriptFrame&) const override { return readFormatSetting(index); }
    bool isLvalue() const override { return true; }
    void assign(TScriptFrame&, const TScriptValue& v) const override { writeFormatSetting(index, v); }
};

// An object the host registered under a name. The node keeps its slot and not the object, so each
// evaluation yields what the engine's table holds at that moment.
struct THostObjectExpr : TExpr
{
    int slot;
    explicit THostObjectExpr(int s) : slot(s) {}
    TScriptValue eval(TScriptFrame& f) const override { return f.engine->impl().hostObjects[slot]; }
};

// The relational operators. parseExpr maps the tokens to these, and TCompareExpr turns each into a
// test on the sign of an ordering.
enum class TCmp { Eq, Ne, Lt, Le, Gt, Ge };

// A comparison, done in two steps: the operands give c below, equal to or above zero, then op is
// applied to c. For 3 < 5, c is -1 and Lt answers True. Sets and a null on one side leave earlier,
// because a single ordering number cannot describe them.
struct TCompareExpr : TExpr
{
    TCmp op;
    TExprP l, r;
    TCompareExpr(TCmp o, TExprP a, TExprP b) : op(o), l(std::move(a)), r(std::move(b)) {}
    TScriptValue eval(TScriptFrame& f) const override
    {
        // Both operands are always evaluated, the left one first, so side effects of calls in them
        // happen in reading order.
        const TScriptValue a = l->eval(f), b = r->eval(f);
        int c;
        // Two integers are compared directly, without going through the general comparison.
        // Comparing and not subtracting keeps c right for values far apart, where a difference
        // could overflow.
        if (a.isInt() && b.isInt()) {
            c = a.rawInt() < b.rawInt() ? -1 : (a.rawInt() > b.rawInt() ? 1 : 0);
        } else if (a.isArray() && b.isArray()) {
            return compareSets(a, b);
        } else {
            bool nulls = false;
            c = compareValues(a, b, nulls);
            // A null against something that is not null has no order: <> is True and =, <, <=, >
            // and >= are all False. With a null on both sides the switch below is reached, using
            // the c that compareValues returned.
            if (nulls && !(a.isNull() && b.isNull()))
                return TScriptValue(op == TCmp::Ne);
        }
        switch (op) {
        case TCmp::Eq: return TScriptValue(c == 0);
        case TCmp::Ne: return TScriptValue(c != 0);
        case TCmp::Lt: return TScriptValue(c < 0);
        case TCmp::Le: return TScriptValue(c <= 0);
        case TCmp::Gt: return TScriptValue(c > 0);
        case TCmp::Ge: return TScriptValue(c >= 0);
        }
        return TScriptValue(false);
    }
    // Sets: equal with the same members in any order; <= and >= are inclusion.
    TScriptValue compareSets(const TScriptValue& a, const TScriptValue& b) const
    {
        switch (op) {
        // Inclusion both ways is what makes order and repeats irrelevant: each side must hold all
        // the members of the other. For [1,2] and [2,1] both tests hold, for [1,2] and [1,2,3] one
        // fails.
        case TCmp::Eq: return TScriptValue(setContains(a, b) && setContains(b, a));
        case TCmp::Ne: return TScriptValue(!(setContains(a, b) && setContains(b, a)));
        // The containing set is the first argument of setContains, so a <= b asks whether b holds
        // a, and >= has them the other way round.
        case TCmp::Le: return TScriptValue(setContains(b, a));
        case TCmp::Ge: return TScriptValue(setContains(a, b));
        // Strict < and > are refused for sets with an error when the comparison runs, since the
        // parser does not know the operand types.
        default: throw EVariantError(QStringLiteral("Operação inválida entre esses valores"));
        }
    }
};

struct TInExpr : TExpr
{
    TExprP item, set;
    TInExpr(TExprP a, TExprP b) : item(std::move(a)), set(std::move(b)) {}
    TScriptValue eval(TScriptFrame& f) const override { return TScriptValue(valueIn(item->eval(f), set->eval(f))); }
};

// Base[index] on a value: a character of a text, an item of an array, or the default property of
// an object. The static helpers do the work on plain values, so that writeInto and the member and
// `with` nodes index by the same rules and raise the same errors.
struct TIndexExpr : TExpr
{
    TExprP base;
    TExprP index;
    TIndexExpr(TExprP b, TExprP i) : base(std::move(b)), index(std::move(i)) {}

    // Indexes a text or an array; objects must be sorted out before, as readAny does, or they end
    // in the error at the bottom.
    static TScriptValue read(const TScriptValue& b, const TScriptValue& iv)
    {
        // Texts count from 1: in 'abc' index 1 is 'a', and both 0 and 4 are errors. An empty value
        // takes this way too, as a text. The result is a text of one character.
        if (b.isString() || b.isEmpty()) {
            const qint64 i = iv.toInt();
            const QString& s = b.rawString();
            if (i < 1 || i > s.size())
                runError(QStringLiteral("Posição do texto fora do intervalo (%1)").arg(i));
            return TScriptValue(QString(s.at(i - 1)));
        }
        if (b.isArray()) {
            const TArrayData& a = b.arrayData();
            // Arrays count from their own lower bound. With low 5, index 7 is items[2] and index 4
            // gives -1, which is refused. The message shows the index the script used, not the
            // shifted one.
            const qint64 i = iv.toInt() - a.low;
            if (i < 0 || i >= qint64(a.items.size()))
                runError(QStringLiteral("Índice do vetor fora do intervalo (%1)").arg(iv.toInt()));
            return a.items[size_t(i)];
        }
        runError(QStringLiteral("Value of type %1 cannot be indexed").arg(b.kindName()));
    }

    // The writing twin of read, with the same bounds. It changes b itself, so a caller holding a
    // copy has to store that copy back afterwards.
    static void write(TScriptValue& b, const TScriptValue& iv, const TScriptValue& v)
    {
        if (b.isString() || b.isEmpty()) {
            const qint64 i = iv.toInt();
            QString& s = b.rawString();
            if (i < 1 || i > s.size())
                runError(QStringLiteral("Posição do texto fora do intervalo (%1)").arg(i));
            // Exactly one character is replaced. Writing cannot lengthen a text, since size + 1 is
            // already out of range.
            s[i - 1] = v.toChar();
            return;
        }
        if (b.isArray()) {
            TArrayData& a = b.mutableArray();
            const qint64 i = iv.toInt() - a.low;
            if (i < 0 || i >= qint64(a.items.size()))
                runError(QStringLiteral("Índice do vetor fora do intervalo (%1)").arg(iv.toInt()));
            a.items[size_t(i)] = v;
            return;
        }
        runError(QStringLiteral("Value of type %1 cannot be indexed").arg(b.kindName()));
    }

    // An object indexed is its default property: List[i] is List.Strings[i].
    static TScriptValue readAny(TScriptFrame& f, const TScriptValue& b, TScriptValue iv)
    {
        if (!b.isObject())
            return read(b, iv);
        TScriptValue out;
        if (!readIndexed(f, b, QString(), &iv, 1, out))
            noDefault(f, b);
        return out;
    }
    // Writes through an object's default property. The object is changed in place, so callers have
    // nothing to store back, unlike after write.
    static void writeObject(TScriptFrame& f, const TScriptValue& b, TScriptValue iv, const TScriptValue& v)
    {
        if (!writeIndexed(f, b, QString(), &iv, 1, v))
            noDefault(f, b);
    }
    // Ends the run with the object's class name, which is asked of the object itself through its
    // ClassName member. The cache is a throwaway one, as a static function has no node to keep it
    // in.
    [[noreturn]] static void noDefault(TScriptFrame& f, const TScriptValue& b)
    {
        quint64 w = 0;
        TMemberCache cache;
        const QString cls = callMember(f, b, QStringLiteral("ClassName"), QStringLiteral("classname"), nullptr, 0, w,
                                       cache)
                                .toString();
        runError(QStringLiteral("Class '%1' has no default property").arg(cls));
    }

    // The base is evaluated before the index, in a statement of its own, because C++ leaves the
    // order of arguments within one call open.
    TScriptValue eval(TScriptFrame& f) const override
    {
        TScriptValue b = base->eval(f);
        return readAny(f, b, index->eval(f));
    }
    // A host's object or a call's result may be an object whose default property is written.
    bool isLvalue() const override { return base->isLvalue() || !dynamic_cast<const TConstExpr*>(base.get()); }
    // Gives the address of an array item, so that A[i][j] := v changes A where it lies. Null means
    // there is no such address: the base has no storage, or it is a text or an object, whose parts
    // are not script values. The caller then works through eval and assign.
    TScriptValue* ref(TScriptFrame& f) const override
    {
        TScriptValue* b = base->ref(f);
        if (!b || !b->isArray())
            return nullptr;
        TArrayData& a = b->mutableArray();
        const TScriptValue iv = index->eval(f);
        const qint64 i = iv.toInt() - a.low;
        if (i < 0 || i >= qint64(a.items.size()))
            runError(QStringLiteral("Índice do vetor fora do intervalo (%1)").arg(iv.toInt()));
        return &a.items[size_t(i)];
    }
    // Three ways to store. A base with storage is changed in place; an object takes the value
    // through its default property; anything else is read into a copy, changed there and assigned
    // back to the base.
    void assign(TScriptFrame& f, const TScriptValue& v) const override
    {
        if (TScriptValue* b = base->ref(f)) {
            if (b->isObject()) {
                // A copy of the reference, taken before the index is evaluated: the index
                // expression or the property's setter may run script code that puts another object
                // in the variable, and the write must still go to this one.
                const TScriptValue object = *b;
                writeObject(f, object, index->eval(f), v);
                return;
            }
            write(*b, index->eval(f), v);
            return;
        }
        // The base has no address, as with a property's value. For Obj.Name[i][1] := 'x' the inner
        // node gives the text, the character is changed in the copy, and base->assign writes the
        // whole text back. Without that last step the change would be lost.
        TScriptValue copy = base->eval(f);
        if (copy.isObject()) { // the object changes itself: nothing to store back
            writeObject(f, copy, index->eval(f), v);
            return;
        }
        write(copy, index->eval(f), v);
        base->assign(f, copy);
    }
};

// Writes v at top[i0][i1]...: read down to the last index, written there, and stored back up
// into the array or text that holds it, or through the object it came from. True when top
// itself changed and is to be stored back.
bool writeInto(TScriptFrame& f, TScriptValue& top, TScriptValue* indexes, int n, const TScriptValue& v)
{
    // path[k] is the value reached after k indexes. For top[2][3] := v it holds top and top[2];
    // the last index is not read, as it is about to be written.
    std::vector<TScriptValue> path{top};
    for (int i = 0; i + 1 < n; ++i)
        path.push_back(TIndexExpr::readAny(f, path.back(), indexes[i]));
    TScriptValue value = v;
    // Back up from the innermost holder. For top[2][3] := v, path[1][3] gets v, then path[0][2]
    // gets the changed path[1]. The holders are copies, so each level has to be written into the
    // one above it.
    for (int i = n - 1; i >= 0; --i) {
        TScriptValue& holder = path[size_t(i)];
        if (holder.isObject()) {
            // The object took the change itself, and the levels above still refer to the same
            // object. False tells the caller to skip its own store, which might otherwise run a
            // property's setter for nothing.
            TIndexExpr::writeObject(f, holder, indexes[i], value);
            return false; // the object changed itself
        }
        TIndexExpr::write(holder, indexes[i], value);
        value = holder;
    }
    // top is replaced only here, after every level succeeded, so an index out of range on the way
    // leaves it as it was.
    top = std::move(path.front());
    return true;
}

// Obj.Name[i, ...]: an indexed property of Obj's class, or else Obj.Name's value indexed.
struct TIndexedMemberExpr : TExpr
{
    // The object expression. It is evaluated once per read or write, and the value is then used
    // for both the indexed property and the fallback.
    TExprP base;
    QString name, lower;
    // One entry for each index between the brackets, filled by postfix, which puts in at least
    // one. They stay together because an indexed property may take several at once.
    std::vector<TExprP> indexes;
    // Mutable because eval and assign are const. It belongs to this place in the script, and reads
    // and writes here share it.
    mutable TMemberCache cache;
    TIndexedMemberExpr(TExprP b, QString n) : base(std::move(b)), name(n), lower(n.toLower()) {}

    TScriptValue eval(TScriptFrame& f) const override
    {
        const TScriptValue self = base->eval(f);
        const int n = int(indexes.size());
        TValueBuf buf(n);
        // Indexes are evaluated once, left to right, before it is known which way applies. Both
        // ways use the buffer, so a call inside an index does not run twice.
        for (int i = 0; i < n; ++i)
            buf.data()[i] = indexes[size_t(i)]->eval(f);
        TScriptValue out;
        if (readIndexed(f, self, lower, buf.data(), n, out))
            return out;
        // The class has no such indexed property: the plain member is read and the indexes are
        // applied one after another, so Obj.Name[1, 2] is then Obj.Name[1][2].
        out = getMember(f, self, name, lower, cache);
        for (int i = 0; i < n; ++i)
            out = TIndexExpr::readAny(f, out, buf.data()[i]);
        return out;
    }
    bool isLvalue() const override { return true; }
    void assign(TScriptFrame& f, const TScriptValue& v) const override
    {
        const TScriptValue self = base->eval(f);
        const int n = int(indexes.size());
        TValueBuf buf(n);
        for (int i = 0; i < n; ++i)
            buf.data()[i] = indexes[size_t(i)]->eval(f);
        if (writeIndexed(f, self, lower, buf.data(), n, v))
            return;
        TScriptValue member = getMember(f, self, name, lower, cache);
        // The member is stored back only if its own value changed. When an object was met on the
        // way, as with a list held by a property, that object was modified and the property's
        // setter is not called.
        if (writeInto(f, member, buf.data(), n, v))
            setMember(f, self, name, lower, member, cache);
    }
};

// Obj.Name without brackets or arguments. lower is made once here, so that evaluations need not
// fold the case of the name again; name keeps the script's spelling.
struct TMemberExpr : TExpr
{
    TExprP base;
    QString name, lower;
    mutable TMemberCache cache;
    TMemberExpr(TExprP b, QString n) : base(std::move(b)), name(n), lower(n.toLower()) {}
    TScriptValue eval(TScriptFrame& f) const override { return getMember(f, base->eval(f), name, lower, cache); }
    bool isLvalue() const override { return true; }
    void assign(TScriptFrame& f, const TScriptValue& v) const override
    {
        setMember(f, base->eval(f), name, lower, v, cache);
    }
};

// A call of a routine written in the script. The argument expressions go to callScript
// unevaluated, together with the caller's frame f. The routine belongs to the program, which must
// outlive the node.
struct TScriptCallExpr : TExpr
{
    const TRoutine* routine;
    TArgs args;
    explicit TScriptCallExpr(const TRoutine* r) : routine(r) {}
    TScriptValue eval(TScriptFrame& f) const override { return callScript(f, *routine, args); }
};

// A call of a function of the language itself. The table entry b gives the limits on the argument
// count, the mask of var parameters and the function to run.
struct TBuiltinCallExpr : TExpr
{
    const TBuiltin* b;
    TArgs args;
    explicit TBuiltinCallExpr(const TBuiltin* x) : b(x) {}
    TScriptValue eval(TScriptFrame& f) const override
    {
        // The parser makes the same check with a position in the source; here it keeps fn from
        // being entered with a count outside its limits, since fn gets just a pointer and n.
        if (int(args.list.size()) < b->minArgs || int(args.list.size()) > b->maxArgs)
            runError(QStringLiteral("Wrong number of arguments for '%1'").arg(QLatin1String(b->name)));
        return args.call(f, b->varMask, [&](TScriptValue* a, int n, quint64& written) {
            TBuiltinArgs ba{*f.engine, f, a, n};
            // Every var parameter is reported as written, whether or not fn changed it.
            written = b->varMask;
            return b->fn(ba);
        });
    }
};

// A call of a library's global routine, described like a method but run without an object, hence
// the two nulls. Here the written mask is left to invokeMethod to fill.
struct TLibCallExpr : TExpr
{
    const TMethodDesc* m;
    TArgs args;
    explicit TLibCallExpr(const TMethodDesc* x) : m(x) {}
    TScriptValue eval(TScriptFrame& f) const override
    {
        return args.call(f, m->varArgMask, [&](TScriptValue* a, int n, quint64& written) {
            return invokeMethod(f, *m, nullptr, nullptr, a, n, written);
        });
    }
};

// A library's global variable, described as a property without an object: reading runs its getter
// and writing its setter, so nothing is stored in the node.
struct TLibVarExpr : TExpr
{
    const TPropDesc* p;
    explicit TLibVarExpr(const TPropDesc* x) : p(x) {}
    TScriptValue eval(TScriptFrame& f) const override
    {
        TCallContext ctx(*f.engine, nullptr, 0, nullptr, nullptr);
        p->getter(ctx);
        return ctx.Result();
    }
    // True for read-only ones as well; assign refuses those when the statement runs.
    bool isLvalue() const override { return true; }
    void assign(TScriptFrame& f, const TScriptValue& v) const override
    {
        if (!p->setter)
            runError(QStringLiteral("Cannot assign to a read-only property '%1'").arg(p->name));
        // Converted to the declared kind first, so the setter finds its single argument in the
        // type it was described with.
        TScriptValue arg = coerceToKind(p->kind, v);
        TCallContext ctx(*f.engine, &arg, 1, nullptr, nullptr);
        p->setter(ctx);
    }
};

// Obj.Name(args). The object is evaluated before the arguments, and the member is looked up by
// name when the call runs, as the parser does not know the object's class.
struct TMethodCallExpr : TExpr
{
    TExprP base;
    QString name, lower;
    TArgs args;
    mutable TMemberCache cache;
    TMethodCallExpr(TExprP b, QString n) : base(std::move(b)), name(n), lower(n.toLower()) {}
    TScriptValue eval(TScriptFrame& f) const override
    {
        const TScriptValue self = base->eval(f);
        // All mask bits are set because it is not known before the call which parameters are var.
        // callMember finds the member and reports in written.
        return args.call(f, ~quint64(0), [&](TScriptValue* a, int n, quint64& written) {
            return callMember(f, self, name, lower, a, n, written, cache);
        });
    }
};

// A handle's object is of cls (or a descendant); "o objeto já foi liberado" for a dead one.
bool nativeIs(TScriptEngine& e, const TScriptValue& v, const TClassDesc* cls)
{
    // The value must hold a native reference; callers test isNative first. liveNative comes before
    // the class lookup so that a freed object raises its error instead of being asked for its
    // class.
    const TObjectRef& ref = *v.objectRef();
    ref.liveNative();
    const TClassDesc* have = e.NativeClassOf(ref);
    return have && have->InheritsFrom(cls);
}

// Both `x as T` and T(x). The value comes back unchanged when its object is of the class,
// otherwise EInvalidCast is thrown, which a script sees as an error of the cast and not as nil.
struct TCastExpr : TExpr
{
    const TClassDesc* cls; // null: any object (TObject(n))
    TExprP e;
    TCastExpr(const TClassDesc* c, TExprP x) : cls(c), e(std::move(x))
    {
        if (cls && cls->Name().compare(QLatin1String("TObject"), Qt::CaseInsensitive) == 0)
            cls = nullptr; // every object is one
    }
    TScriptValue eval(TScriptFrame& f) const override
    {
        TScriptValue v = e->eval(f);
        // Done before any class test, so that the object found for the number is checked like one
        // given directly.
        if (v.isInt()) // a number Integer(Obj) gave
            v = handleToObject(*f.engine, v.rawInt());
        if (!cls) {
            // With no class to test, it is enough to be an object. Empty and null become nil; a
            // text, for example, is refused.
            if (!v.isObject() && !v.isEmpty() && !v.isNull())
                throw EInvalidCast(QStringLiteral("Conversão de classe inválida"));
            return v.isObject() ? v : TScriptValue::object(nullptr);
        }
        if (v.isNative()) {
            if (!nativeIs(*f.engine, v, cls))
                throw EInvalidCast(QStringLiteral("Conversão de classe inválida"));
            return v;
        }
        // A nil object gives a null o, which skips both tests below and is returned as it is:
        // casting nil succeeds.
        QObject* o = v.toObject();
        if (o && cls->MetaObject() && !o->metaObject()->inherits(cls->MetaObject()))
            throw EInvalidCast(QStringLiteral("Conversão de classe inválida"));
        // A class without a Qt meta-object cannot be tested by inherits, so the engine's own class
        // description is compared along its ancestors instead.
        if (o && !cls->MetaObject()) {
            const TClassDesc* have = f.engine->ClassFor(o->metaObject());
            // Script exceptions all share one C++ class, so the meta-object cannot tell them
            // apart. The class name each one carries does.
            if (auto* ex = qobject_cast<TScriptExceptionObject*>(o))
                have = f.engine->impl().exceptionClass(ex->ClassName());
            if (!have || !have->InheritsFrom(cls))
                throw EInvalidCast(QStringLiteral("Conversão de classe inválida"));
        }
        return v;
    }
};

// Integer(x): an object as the number TObject(n) takes back; anything else as an integer
// (True is 1, as its ordinal).
struct TIntCastExpr : TExpr
{
    TExprP e;
    explicit TIntCastExpr(TExprP x) : e(std::move(x)) {}
    TScriptValue eval(TScriptFrame& f) const override
    {
        const TScriptValue v = e->eval(f);
        // Tested before the conversion to a number, since an object has to be turned into a handle
        // that handleToObject can resolve again.
        if (v.isObject())
            return TScriptValue(objectToHandle(*f.engine, v));
        if (v.Kind() == TScriptValueKind::Boolean)
            return TScriptValue(qint64(v.toBool() ? 1 : 0));
        return TScriptValue(v.toInt());
    }
};

// The test behind `is` for objects that are not native handles. nil is of no class and gives
// False.
bool objectIs(TScriptEngine& e, QObject* o, const TClassDesc* cls)
{
    if (!o)
        return false;
    // Comes before the meta-object test: the C++ class shared by all script exceptions would say
    // nothing about which exception this is.
    if (auto* ex = qobject_cast<TScriptExceptionObject*>(o))
        return e.impl().exceptionClass(ex->ClassName())->InheritsFrom(cls);
    if (cls->MetaObject())
        return o->metaObject()->inherits(cls->MetaObject());
    const TClassDesc* have = e.ClassFor(o->metaObject());
    return have && have->InheritsFrom(cls);
}

// `x is T`. Unlike the cast it answers False for nil and for values that are no objects, instead
// of throwing or passing them on.
struct TIsExpr : TExpr
{
    TExprP e;
    const TClassDesc* cls;
    TIsExpr(TExprP x, const TClassDesc* c) : e(std::move(x)), cls(c) {}
    TScriptValue eval(TScriptFrame& f) const override
    {
        const TScriptValue v = e->eval(f);
        if (v.isNative())
            return TScriptValue(nativeIs(*f.engine, v, cls));
        return TScriptValue(v.isObject() && objectIs(*f.engine, v.toObject(), cls));
    }
};

// Inside `with`: the with-objects' members come first, innermost first.
struct TWithIdentExpr : TExpr
{
    // What the name means is decided at each evaluation: a with-object having such a member wins,
    // and fallback, the meaning found while parsing, is used otherwise.
    QString name, lower;
    TExprP fallback; // may be null
    // At most one of args and borrowed is set. args is used when the name had no other meaning and
    // its list was parsed for this node; with neither, the name is read as a plain member.
    std::unique_ptr<TArgs> args; // call form
    // The list was written once but may serve either meaning, so it is shared with the fallback's
    // call node. That node owns it; replacing fallback would leave this pointer dangling.
    const TArgs* borrowed = nullptr; // the fallback call's arguments
    mutable TMemberCache cache;
    TWithIdentExpr(QString n, TExprP fb) : name(n), lower(n.toLower()), fallback(std::move(fb)) {}

    // Searched from the back, where the innermost `with` is. The pointer leads into the frame's
    // list, so it is valid only while that list stays unchanged.
    const TScriptValue* target(TScriptFrame& f) const
    {
        if (f.withs)
            for (auto it = f.withs->rbegin(); it != f.withs->rend(); ++it)
                if (hasMember(*f.engine, *it, lower))
                    return &*it;
        return nullptr;
    }
    TScriptValue eval(TScriptFrame& f) const override
    {
        if (const TScriptValue* t = target(f)) {
            if (const TArgs* a = args ? args.get() : borrowed) {
                // Copied out of the with-list, because the arguments and the call itself run
                // script code while the object is still needed.
                const TScriptValue self = *t;
                return a->call(f, ~quint64(0), [&](TScriptValue* a, int n, quint64& written) {
                    return callMember(f, self, name, lower, a, n, written, cache);
                });
            }
            return getMember(f, *t, name, lower, cache);
        }
        if (!fallback)
            runError(QStringLiteral("Unknown identifier '%1'").arg(name));
        return fallback->eval(f);
    }
    bool isLvalue() const override { return true; }
    // Null when a with-object has the name, since a member is reached through getMember and
    // setMember and not by address. Callers then fall back to eval and assign, which make the same
    // choice again.
    TScriptValue* ref(TScriptFrame& f) const override { return target(f) || !fallback ? nullptr : fallback->ref(f); }
    void assign(TScriptFrame& f, const TScriptValue& v) const override
    {
        if (const TScriptValue* t = target(f)) {
            setMember(f, *t, name, lower, v, cache);
            return;
        }
        if (!fallback)
            runError(QStringLiteral("Unknown identifier '%1'").arg(name));
        fallback->assign(f, v);
    }
};

// Name[i, ...] inside `with`: an indexed property of a with-object, innermost first; else the
// value Name stands for there, indexed.
struct TWithIndexedExpr : TExpr
{
    // Kept as its own type and not as a plain expression, because its lower name is needed for the
    // search and its eval and assign for the fallback.
    std::unique_ptr<TWithIdentExpr> ident;
    std::vector<TExprP> indexes;
    explicit TWithIndexedExpr(std::unique_ptr<TWithIdentExpr> w) : ident(std::move(w)) {}

    // Gives the with-object whose indexed property is meant, or null when the name is to be
    // evaluated by ident and then indexed.
    const TScriptValue* target(TScriptFrame& f) const
    {
        if (f.withs)
            for (auto it = f.withs->rbegin(); it != f.withs->rend(); ++it) {
                if (hasIndexedProp(*f.engine, *it, ident->lower))
                    return &*it;
                // A plain member of an inner object hides an indexed property of an outer one, so
                // the search must stop here. ident then finds this same object, as it searches in
                // the same order.
                if (hasMember(*f.engine, *it, ident->lower))
                    return nullptr;
            }
        return nullptr;
    }
    TScriptValue eval(TScriptFrame& f) const override
    {
        const int n = int(indexes.size());
        TValueBuf buf(n);
        // Evaluated once and before the search, so both branches below see the same values.
        for (int i = 0; i < n; ++i)
            buf.data()[i] = indexes[size_t(i)]->eval(f);
        TScriptValue out;
        if (const TScriptValue* t = target(f)) {
            const TScriptValue self = *t;
            readIndexed(f, self, ident->lower, buf.data(), n, out);
            return out;
        }
        out = ident->eval(f);
        for (int i = 0; i < n; ++i)
            out = TIndexExpr::readAny(f, out, buf.data()[i]);
        return out;
    }
    bool isLvalue() const override { return true; }
    void assign(TScriptFrame& f, const TScriptValue& v) const override
    {
        const int n = int(indexes.size());
        TValueBuf buf(n);
        for (int i = 0; i < n; ++i)
            buf.data()[i] = indexes[size_t(i)]->eval(f);
        if (const TScriptValue* t = target(f)) {
            const TScriptValue self = *t;
            writeIndexed(f, self, ident->lower, buf.data(), n, v);
            return;
        }
        // Read, change, store back: the with-object's member or the fallback variable gets the
        // whole changed value, unless an object inside it took the write.
        TScriptValue top = ident->eval(f);
        if (writeInto(f, top, buf.data(), n, v))
            ident->assign(f, top);
    }
};

} // namespace

// ---------------------------------------------------------------- parsing

TExprP TParser::parseExpr()
{
    Depth d(*this);
    Height h(*this);
    const TToken t = cur();
    TExprP l = parseSimple();
    for (;;) {
        const TToken op = cur();
        TCmp c;
        switch (op.kind) {
        case TTokenKind::Eq: c = TCmp::Eq; break;
        case TTokenKind::Ne: c = TCmp::Ne; break;
        case TTokenKind::Lt: c = TCmp::Lt; break;
        case TTokenKind::Le: c = TCmp::Le; break;
        case TTokenKind::Gt: c = TCmp::Gt; break;
        case TTokenKind::Ge: c = TCmp::Ge; break;
        case TTokenKind::KwIn: {
            next();
            TExprP r = parseSimple();
            l = TExprP(at(new TInExpr(std::move(l), std::move(r)), op));
            grow();
            continue;
        }
        // The right side is a single class name and not an expression. It is looked up now, so an
        // unknown class stops the compilation.
        case TTokenKind::KwIs: {
            next();
            const QString cn = expectIdent();
            const TClassDesc* cls = engine_.FindClass(cn);
            if (!cls)
                fail(QStringLiteral("Unknown class '%1'").arg(cn));
            l = TExprP(at(new TIsExpr(std::move(l), cls), op));
            grow();
            continue;
        }
        // Builds the same node as the T(x) form in resolveStatic, so both casts follow one set of
        // rules.
        case TTokenKind::KwAs: {
            next();
            const QString cn = expectIdent();
            const TClassDesc* cls = engine_.FindClass(cn);
            if (!cls)
                fail(QStringLiteral("Unknown class '%1'").arg(cn));
            l = TExprP(at(new TCastExpr(cls, std::move(l)), op));
            grow();
            continue;
        }
        default: return l;
        }
        next();
        TExprP r = parseSimple();
        l = TExprP(at(new TCompareExpr(c, std::move(l), std::move(r)), op));
        grow();
    }
    (void)t;
}

// Parses an expression in which resolveInScope refuses variables and parameters of routines, whose
// values do not exist yet while parsing.
TExprP TParser::parseConstExpr()
{
    const bool saved = constExpr_;
    constExpr_ = true;
    // Restored by a destructor because parseExpr leaves by exception on a syntax error. The former
    // value is put back, not false, so a constant expression inside another keeps the outer one's
    // rule.
    struct Restore { bool& flag; bool value; ~Restore() { flag = value; } } restore{constExpr_, saved};
    return parseExpr();
}

// Reads a parenthesized list into args; the current token must be the opening parenthesis. ()
// gives an empty list. Counts are not checked here, as the callers know the limits.
void TParser::parseArgs(TArgs& args)
{
    expect(TTokenKind::LParen);
    while (!is(TTokenKind::RParen)) {
        args.list.push_back(parseExpr());
        if (!is(TTokenKind::Comma))
            break;
        next();
    }
    expect(TTokenKind::RParen);
    grow(); // the call over its arguments
}

// Identifier with its .member, [index] and (args) tail.
TExprP TParser::parseDesignator(bool statement)
{
    Height h(*this);
    const TToken t = cur();
    if (!is(TTokenKind::Ident))
        fail(QStringLiteral("Identifier expected but '%1' found").arg(describe(t)));
    next();
    TExprP e = resolve(t, statement);
    return postfix(std::move(e));
}

// Wraps e in one node per suffix, from the inside out: A.B[1].C(2) becomes a call of C on the
// indexed member B of A. The first token that is no suffix ends it and stays unread.
TExprP TParser::postfix(TExprP e)
{
    for (;;) {
        const TToken t = cur();
        if (is(TTokenKind::Dot)) {
            next();
            const TToken n = cur();
            const QString name = expectIdent();
            if (is(TTokenKind::LParen)) {
                auto m = std::make_unique<TMethodCallExpr>(std::move(e), name);
                at(m.get(), n);
                parseArgs(m->args);
                e = std::move(m);
            } else if (is(TTokenKind::LBrack)) {
                // The name and all its indexes go into one node, since only at run time is it
                // known whether the class has an indexed property of that name.
                next();
                auto m = std::make_unique<TIndexedMemberExpr>(std::move(e), name);
                at(m.get(), n);
                for (;;) {
                    m->indexes.push_back(parseExpr());
                    if (!is(TTokenKind::Comma))
                        break;
                    next();
                }
                expect(TTokenKind::RBrack);
                grow();
                e = std::move(m);
            } else {
                e = TExprP(at(new TMemberExpr(std::move(e), name), n));
                // One more level over the previous node, counted for each link of a long a.b.c
                // chain.
                grow();
            }
        } else if (auto* w = dynamic_cast<TWithIdentExpr*>(e.get());
                   w && is(TTokenKind::LBrack) && !w->args && !w->borrowed) {
            // Tested before the general bracket case, as a bare name inside `with` may be an
            // indexed property of a with-object. A name already called with arguments is excluded:
            // there the brackets apply to the call's result.
            next();
            // The node changes owner without being copied. The static_cast is justified by the
            // dynamic_cast in the condition, and release leaves e empty until it gets the new
            // node.
            auto x = std::make_unique<TWithIndexedExpr>(
                std::unique_ptr<TWithIdentExpr>(static_cast<TWithIdentExpr*>(e.release())));
            at(x.get(), t);
            for (;;) {
                x->indexes.push_back(parseExpr());
                if (!is(TTokenKind::Comma))
                    break;
                next();
            }
            expect(TTokenKind::RBrack);
            grow();
            e = std::move(x);
        } else if (is(TTokenKind::LBrack)) {
            next();
            for (;;) {
                // Each comma adds another node around the last, so A[1, 2] builds the same tree as
                // A[1][2].
                e = TExprP(at(new TIndexExpr(std::move(e), parseExpr()), t));
                grow();
                if (!is(TTokenKind::Comma))
                    break;
                next();
            }
            expect(TTokenKind::RBrack);
        } else {
            return e;
        }
    }
}

// Finishes a call node of any type with an args member. The parentheses are optional: without them
// the list stays empty and the name alone is the call.
template <class CallNode>
TExprP TParser::withArgs(CallNode* node, const TToken& t)
{
    at(node, t);
    // Owned before the arguments are parsed, so a syntax error in them frees the node.
    TExprP e(node);
    if (is(TTokenKind::LParen))
        parseArgs(node->args);
    return e;
}

// Finds what a name means apart from `with`. The order of the lookups is the order of hiding: an
// earlier one wins, so a script's own names hide the host's, the libraries' and the language's.
// Null means unknown, and then no token has been consumed, which resolve relies on.
TExprP TParser::resolveStatic(const TToken& t, bool statement)
{
    const QString lower = t.text.toLower();
    if (inRoutine_ || scope_.routine) {
        if (TExprP e = resolveInScope(scope_, 0, t, statement))
            return e;
        // The nearest enclosing routine is the last in outer_. With three of them, depth 1 is
        // outer_[2] and depth 3 is outer_[0]; the same depth is the number of static links the
        // node follows at run time.
        for (int depth = 1; depth <= int(outer_.size()); ++depth)
            if (TExprP e = resolveInScope(outer_[outer_.size() - size_t(depth)], depth, t, statement))
                return e;
    }
    if (auto g = prog_.globalIndex.find(lower); g != prog_.globalIndex.end())
        return TExprP(at(new TGlobalExpr(&prog_.globals, g->second), t));
    if (auto c = prog_.constants.find(lower); c != prog_.constants.end())
        return TExprP(at(new TConstExpr(c->second), t));
    if (auto r = prog_.routineIndex.find(lower); r != prog_.routineIndex.end())
        return withArgs(new TScriptCallExpr(r->second), t);
    if (auto h = ei_.hostIndex.find(lower); h != ei_.hostIndex.end())
        return TExprP(at(new THostObjectExpr(h->second), t));
    // From the last library to the first, so one added later hides the same name in an earlier
    // one. The nodes point into the class descriptions, which must stay in place as long as the
    // program can run.
    for (auto it = ei_.libraries.rbegin(); it != ei_.libraries.rend(); ++it) {
        const TClassDesc& g = *it->globals;
        if (auto m = g.Methods().find(lower); m != g.Methods().end())
            return withArgs(new TLibCallExpr(&m->second), t);
        if (auto p = g.Props().find(lower); p != g.Props().end())
            return TExprP(at(new TLibVarExpr(&p->second), t));
        if (auto c = g.Constants().find(lower); c != g.Constants().end())
            return TExprP(at(new TConstExpr(c->second), t));
    }
    if (const TClassDesc* cls = engine_.FindClass(t.text)) {
        // A class name before a parenthesis is a cast of exactly one expression; alone it is a
        // constant holding the class reference.
        if (is(TTokenKind::LParen)) {
            next();
            TExprP inner = parseExpr();
            expect(TTokenKind::RParen);
            grow();
            return TExprP(at(new TCastExpr(cls, std::move(inner)), t));
        }
        return TExprP(at(new TConstExpr(TScriptValue::classRef(cls)), t));
    }
    // These names count as casts only when a parenthesis follows. TObject comes this far when
    // FindClass did not know it, and gets the null class that accepts every object.
    if (is(TTokenKind::LParen)
        && (lower == QLatin1String("integer") || lower == QLatin1String("longint")
            || lower == QLatin1String("int64") || lower == QLatin1String("tobject"))) {
        next();
        TExprP inner = parseExpr();
        expect(TTokenKind::RParen);
        grow();
        if (lower == QLatin1String("tobject"))
            return TExprP(at(new TCastExpr(nullptr, std::move(inner)), t));
        return TExprP(at(new TIntCastExpr(std::move(inner)), t));
    }
    if (lower == QLatin1String("true") || lower == QLatin1String("false"))
        return TExprP(at(new TConstExpr(TScriptValue(lower == QLatin1String("true"))), t));
    if (const int fs = findFormatSetting(lower); fs >= 0)
        return TExprP(at(new TFormatSettingExpr(fs), t));
    // When typeBound cannot answer while parsing it returns null with nothing consumed, and the
    // lookup goes on to the builtins with the same tokens.
    if (lower == QLatin1String("high") || lower == QLatin1String("low"))
        if (TExprP e = typeBound(t, lower))
            return e;
    if (const TBuiltin* b = findBuiltin(lower)) {
        TExprP e = withArgs(new TBuiltinCallExpr(b), t);
        // Checked while parsing, so the error carries the position of the name. The static_cast
        // holds because withArgs returns the very node it was given.
        const int n = int(static_cast<TBuiltinCallExpr*>(e.get())->args.list.size());
        if (n < b->minArgs || n > b->maxArgs)
            throw ECompileError{QStringLiteral("Wrong number of arguments for '%1'").arg(QLatin1String(b->name)),
                                t.line, t.col};
        return e;
    }
    // Last: an enumeration of a bound class never hides a routine or a name of the language.
    if (auto k = ei_.enumConstants.find(lower); k != ei_.enumConstants.end())
        return TExprP(at(new TConstExpr(k->second), t));
    return nullptr;
}

// A name of a routine's scope; depth counts the routines between it and the one being read.
TExprP TParser::resolveInScope(const TLocalScope& s, int depth, const TToken& t, bool statement)
{
    // Within one scope, variables and parameters come first, then constants, the function's own
    // name as a target, and nested routines.
    const QString lower = t.text.toLower();
    auto it = s.slotOf.constFind(lower);
    if (it != s.slotOf.constEnd()) {
        // The name is found but has no value at compile time. Failing here, and not searching on,
        // keeps an outer name from being taken for the hidden one.
        if (constExpr_)
            fail(QStringLiteral("Constant expression expected"));
        // Chosen with depth: in the running routine a reference and a plain local have nodes of
        // their own, while one outer node serves both by its flag.
        const bool byRef = s.isRef.value(lower);
        if (depth > 0)
            return TExprP(at(new TOuterLocalExpr(depth, it.value(), byRef), t));
        if (byRef)
            return TExprP(at(new TRefParamExpr(it.value()), t));
        return TExprP(at(new TLocalExpr(it.value()), t));
    }
    auto c = s.constants.constFind(lower);
    if (c != s.constants.constEnd())
        return TExprP(at(new TConstExpr(c.value()), t));
    // Assignment to the function's own name sets Result.
    if (inRoutine_ && statement && s.routine && s.routine->resultSlot >= 0
        && s.routine->name.compare(t.text, Qt::CaseInsensitive) == 0 && is(TTokenKind::Assign)) {
        // A nested routine may set the result of a function around it. The result is an ordinary
        // local slot there, so byRef is false.
        if (depth > 0)
            return TExprP(at(new TOuterLocalExpr(depth, s.routine->resultSlot, false), t));
        return TExprP(at(new TLocalExpr(s.routine->resultSlot), t));
    }
    if (auto r = s.routines.constFind(lower); r != s.routines.constEnd())
        return withArgs(new TScriptCallExpr(r.value()), t);
    return nullptr;
}

// High(T)/Low(T) of an ordinal type or a static array type, or of a variable of an ordinal
// type, known while parsing; null when the argument is to be looked at when running.
TExprP TParser::typeBound(const TToken& t, const QString& lower)
{
    // Looks ahead without consuming, and accepts exactly a parenthesis, one name and a
    // parenthesis. High(A[1]) or High(x + 1) is left to the run time.
    if (!is(TTokenKind::LParen) || peek(1).kind != TTokenKind::Ident || peek(2).kind != TTokenKind::RParen)
        return nullptr;
    const QString arg = peek(1).text.toLower();
    bool declared = false;
    const TTypeInfo* ti = findVarType(arg, declared);
    // A variable hides a type of the same name. If its type is not ordinal the answer is left to
    // the run time, even where it is a static array.
    if (declared) {
        if (!ti || !ti->ordinal())
            return nullptr;
    } else {
        ti = findType(arg);
        if (!ti || !(ti->ordinal() || ti->kind == TTypeInfo::Kind::StaticArray))
            return nullptr;
    }
    // Past the opening parenthesis, the name and the closing one, now that the answer is certain.
    next();
    next();
    next();
    // For a type array[3..8] High gives 8 and Low 3. The bound is kept as a number and then put in
    // the form the type's values have: a one-character text for Char, True or False for Boolean.
    const qint64 b = lower == QLatin1String("high") ? ti->high : ti->low;
    TScriptValue v;
    if (ti->kind == TTypeInfo::Kind::Char)
        v = TScriptValue(QString(QChar(char16_t(b))));
    else if (ti->kind == TTypeInfo::Kind::Boolean)
        v = TScriptValue(b != 0);
    else
        v = TScriptValue(b);
    return TExprP(at(new TConstExpr(std::move(v)), t));
}

// The argument list of a call node that withArgs completed, or null for any other expression. A
// new kind of call node has to be added here, or its arguments would not reach a with-object's
// method.
TArgs* TParser::argsOf(TExpr* e)
{
    if (auto* c = dynamic_cast<TScriptCallExpr*>(e))
        return &c->args;
    if (auto* c = dynamic_cast<TBuiltinCallExpr*>(e))
        return &c->args;
    if (auto* c = dynamic_cast<TLibCallExpr*>(e))
        return &c->args;
    return nullptr;
}

// Inside `with` an unknown name is accepted and can fail only when it runs, since a with-object
// may supply it; elsewhere it stops the compilation.
TExprP TParser::resolve(const TToken& t, bool statement)
{
    if (withs_) {
        // Inside `with` the objects' members shadow every other name; which one
        // applies is known only at run time.
        auto w = std::make_unique<TWithIdentExpr>(t.text, nullptr);
        at(w.get(), t);
        grow();
        // A changed position after resolveStatic shows that it consumed tokens after the name. If
        // it did not, found no meaning, and a parenthesis follows, the list can only be meant for
        // a with-object's method and is parsed here.
        const size_t save = pos_;
        w->fallback = resolveStatic(t, statement);
        if (pos_ != save) {
            w->borrowed = argsOf(w->fallback.get());
        } else if (is(TTokenKind::LParen) && !w->fallback) {
            w->args = std::make_unique<TArgs>();
            parseArgs(*w->args);
        }
        return w;
    }
    TExprP e = resolveStatic(t, statement);
    if (!e)
        throw ECompileError{QStringLiteral("Unknown identifier '%1'").arg(t.text), t.line, t.col};
    return e;
}

} // namespace zeq::script
