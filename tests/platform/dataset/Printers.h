/*
 * Prints a variant's kind in GoogleTest messages, adding its text in parentheses unless null or
 * empty.
 */
#pragma once
// Readable GoogleTest output for variants.
#include "platform/rtl/Variant.h"

#include <ostream>

inline void PrintTo(const Variant& v, std::ostream* os)
{
    *os << Variant::KindName(v.Kind()).toStdString();
    if (!v.IsNullOrEmpty())
        *os << "(" << v.AsString().toStdString() << ")";
}
