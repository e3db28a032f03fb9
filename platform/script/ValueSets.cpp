// Sets as scripts hold them: arrays of their members, each once.
#include "platform/script/Value.h"

namespace zeq::script {

namespace {

// Members are compared pairwise; a set of the platform has at most 256.
constexpr size_t kMaxSetMembers = 4096;

// The reference points into the array s holds, so s must outlive its use unchanged. 4096 items
// pass; 4097 throw.
const std::vector<TScriptValue>& members(const TScriptValue& s)
{
    const std::vector<TScriptValue>& items = s.arrayData().items;
    if (items.size() > kMaxSetMembers)
        throw EScriptError(QStringLiteral("Set too large (%1 members)").arg(items.size()));
    return items;
}

// Linear scan by valuesEqual, so membership follows the script's own equality; the cap in
// members() bounds its cost.
bool contains(const std::vector<TScriptValue>& items, const TScriptValue& v)
{
    for (const TScriptValue& x : items)
        if (valuesEqual(x, v))
            return true;
    return false;
}

// keep receives whether a member of a is also in b. Results follow a's order, and the check
// against out drops repeats within a.
template <class Keep>
TScriptValue filtered(const TScriptValue& a, const TScriptValue& b, Keep keep)
{
    const std::vector<TScriptValue>& other = members(b);
    std::vector<TScriptValue> out;
    for (const TScriptValue& v : members(a))
        if (keep(contains(other, v)) && !contains(out, v))
            out.push_back(v);
    return TScriptValue::array(std::move(out));
}

} // namespace

TScriptValue setUnion(const TScriptValue& a, const TScriptValue& b)
{
    std::vector<TScriptValue> out;
    // The cap applies to each operand, not to the result: two disjoint sets of 4096 give 8192
    // members, which members() refuses as a later operand.
    for (const TScriptValue* s : {&a, &b})
        for (const TScriptValue& v : members(*s))
            if (!contains(out, v))
                out.push_back(v);
    return TScriptValue::array(std::move(out));
}

bool setContains(const TScriptValue& a, const TScriptValue& b)
{
    const std::vector<TScriptValue>& in = members(a);
    // An empty b skips the loop and gives true.
    for (const TScriptValue& v : members(b))
        if (!contains(in, v))
            return false;
    return true;
}

// [3, 1, 3] minus [1] gives [3]; setIntersection of the same operands gives [1].
TScriptValue setDifference(const TScriptValue& a, const TScriptValue& b)
{
    return filtered(a, b, [](bool inB) { return !inB; });
}

TScriptValue setIntersection(const TScriptValue& a, const TScriptValue& b)
{
    return filtered(a, b, [](bool inB) { return inB; });
}

} // namespace zeq::script
