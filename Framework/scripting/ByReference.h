#pragma once
// Arguments a bound routine takes by reference: flagged on its descriptor, and the values the
// routine left copied back into the script's variables. Each flag says whether that argument
// (by position) is one.
#include "platform/script/Binding.h"

#include <tuple>
#include <utility>

namespace zeq::scripting::byref {

template <bool... WrittenBack>
constexpr quint64 varArgMask()
{
    quint64 mask = 0;
    int i = 0;
    ((mask |= (WrittenBack ? quint64(1) << i : 0), ++i), ...);
    return mask;
}

// vals holds the arguments as the routine received them; an argument left out (taken from
// a default) has no variable to write to.
template <bool... WrittenBack, class Tuple, class Convert>
void writeBack(zeq::script::TCallContext& c, Tuple& vals, Convert convert)
{
    [&]<size_t... I>(std::index_sequence<I...>) {
        (
            [&] {
                if constexpr (WrittenBack)
                    if (int(I) < c.InputArgCount())
                        c.SetInputArg(int(I), convert(std::get<I>(vals)));
            }(),
            ...);
    }(std::make_index_sequence<sizeof...(WrittenBack)>{});
}

} // namespace zeq::scripting::byref
