// Numbers as a user types them: the forms a number's display shows, read back.
#pragma once
#include "platform/rtl/FormatSettings.h"

#include <QString>

// What a number editor takes besides digits and a leading sign.
struct TNumberEntry
{
    bool Integer = false;  // no decimal separator
    bool Currency = false; // a currency symbol may come before the number (or after its sign)
    QString CurrencySymbol; // empty: the settings' own

    // The entry a display format allows: the currency symbol when the format (or the field)
    // shows one, the decimal separator unless the value is whole.
    static TNumberEntry ForDisplay(const QString& displayFormat, bool currency, bool integer,
                                   const TFormatSettings& fs = FormatSettings());
};

enum class TNumberEntryState {
    Invalid,      // a character no number of this entry has (a letter, a second sign)
    Intermediate, // no number yet, left to correct: "-", "1.5" on the way to "1.500"; also
                  // what the user must see refused rather than dropped: "0.250" (no
                  // thousands group), "1,5" in a whole number
    Acceptable    // a number, or nothing at all
};

struct TNumberEntryResult
{
    TNumberEntryState State = TNumberEntryState::Invalid;
    bool Empty = false; // blank text: no value
    double Value = 0;
};

// Reads "2.500,50", "-3,5", "R$ 1.234,00", "1500" with the settings' separators: thousand
// separators only between groups of three digits of the whole part, the first group not
// beginning with a zero (or none at all), at most one decimal separator.
TNumberEntryResult CheckNumberEntry(const QString& text, const TNumberEntry& entry = TNumberEntry(),
                                    const TFormatSettings& fs = FormatSettings());
// The value of a text that is a number of the entry; false for blank text too.
bool TryNumberEntryToFloat(const QString& text, double& value, const TNumberEntry& entry = TNumberEntry(),
                           const TFormatSettings& fs = FormatSettings());
// The user's message for a text that is not a number of the entry.
QString NumberEntryError(const QString& text, const TNumberEntry& entry = TNumberEntry());
