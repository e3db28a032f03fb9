// Date and time text from format codes (d, m, y, h, n, s, z, am/pm, c, t, quoted
// literals); a nested format goes one level deep.
#include "platform/rtl/FormatChars.h"
#include "platform/rtl/FormatSettings.h"

using namespace formatchars;

namespace {

// Months and week days count from 1 and the lists from 0, so month 1 reads entry 0. A number
// outside the list gives an empty string.
QString Entry(const QStringList& list, int oneBased)
{
    return (oneBased >= 1 && oneBased <= list.size()) ? list.at(oneBased - 1) : QString();
}

// Walks a format once and appends the text of each code to out_. The value is split into date and
// time fields when a code first needs them, and nested Append calls on the same writer share those
// fields and out_. fs_ is a reference, so the settings must outlive the writer.
class DateTimeWriter
{
public:
    DateTimeWriter(TDateTime value, const TFormatSettings& fs) : value_(value), fs_(fs) {}

    // Nesting stops after one level: a short date format naming "c" must not recurse forever.
    void Append(const QString& format, int level)
    {
        // Level 0 is the caller's format and level 1 a format taken from the settings; one
        // requested at level 2 adds nothing.
        if (format.isEmpty() || level >= 2)
            return;
        const qsizetype n = format.size();
        // This and use12Hour are local to one Append call, so a nested format neither sees nor
        // changes the state of the outer one.
        QChar lastToken = u' ';
        bool use12Hour = false;
        qsizetype i = 0;
        while (i < n) {
            const QChar starter = format.at(i);
            ++i;
            QChar token = AsciiUpper(starter);
            if (IsAsciiLetter(token)) {
                // An M whose preceding letter code was an hour means minutes. In "hh:mm" the colon
                // is no letter and leaves lastToken at H, so mm gives minutes; in "hh:nn mm" the
                // last code is N, so mm gives the month.
                if (token == u'M' && lastToken == u'H')
                    token = u'N';
                lastToken = token;
            }
            // Consumes the rest of the run and returns its full length, counting the starter that
            // i has already passed. The match is exact in case, so "Yy" is two codes of length 1.
            auto count = [&]() {
                const qsizetype start = i;
                while (i < n && format.at(i) == starter)
                    ++i;
                return static_cast<int>(i - start + 1);
            };
            switch (token.unicode()) {
            case u'Y': {
                const int c = count();
                DecodeDatePart();
                // For 2024, "yy" gives "24", while three or more letters give "2024".
                if (c <= 2)
                    Number(year_ % 100, 2);
                else
                    Number(year_, 4);
                break;
            }
            case u'M': {
                const int c = count();
                DecodeDatePart();
                if (c <= 2)
                    Number(month_, c);
                else if (c == 3)
                    out_ += Entry(fs_.ShortMonthNames, month_);
                else
                    out_ += Entry(fs_.LongMonthNames, month_);
                break;
            }
            case u'D': {
                const int c = count();
                if (c <= 2) {
                    DecodeDatePart();
                    Number(day_, c);
                } else if (c == 3) {
                    out_ += Entry(fs_.ShortDayNames, DayOfWeek(value_));
                } else if (c == 4) {
                    out_ += Entry(fs_.LongDayNames, DayOfWeek(value_));
                } else if (c == 5) {
                    Append(fs_.ShortDateFormat, level + 1);
                } else {
                    Append(fs_.LongDateFormat, level + 1);
                }
                break;
            }
            case u'H': {
                int c = count();
                DecodeTimePart();
                // The clock is 12-hour when an am/pm code follows before the next hour code.
                bool quoted = false;
                // Looks ahead without moving i and ignores quoted text: "h:nn am/pm" switches to
                // 12 hours, "h 'am/pm'" does not. The first unquoted "a" ends the search whether
                // or not it starts a marker.
                for (qsizetype p = i; p < n; ++p) {
                    const QChar ch = format.at(p);
                    if (ch == u'\'' || ch == u'"') {
                        quoted = !quoted;
                    } else if (!quoted && (ch == u'a' || ch == u'A')) {
                        if (MatchesAt(format, p, u"am/pm") || MatchesAt(format, p, u"a/p") || MatchesAt(format, p, u"ampm"))
                            use12Hour = true;
                        break;
                    } else if (!quoted && (ch == u'h' || ch == u'H')) {
                        break;
                    }
                }
                int h = hour_;
                // Hour 0 becomes 12 and 15 becomes 3, while 12 stays as it is.
                if (use12Hour) {
                    if (h == 0)
                        h = 12;
                    else if (h > 12)
                        h -= 12;
                }
                Number(h, c > 2 ? 2 : c);
                break;
            }
            case u'N': {
                const int c = count();
                DecodeTimePart();
                Number(minute_, c > 2 ? 2 : c);
                break;
            }
            case u'S': {
                const int c = count();
                DecodeTimePart();
                Number(second_, c > 2 ? 2 : c);
                break;
            }
            case u'Z': {
                const int c = count();
                DecodeTimePart();
                Number(msec_, c > 3 ? 3 : c);
                break;
            }
            case u'T': {
                const int c = count();
                // A single "t" takes the short time format, a longer run the long one.
                Append(c == 1 ? fs_.ShortTimeFormat : fs_.LongTimeFormat, level + 1);
                break;
            }
            case u'A': {
                DecodeTimePart();
                // i is already past the first letter, so matching starts one back, and each branch
                // then skips only the remaining characters: 4 for "am/pm", 2 for "a/p".
                const qsizetype p = i - 1;
                if (MatchesAt(format, p, u"am/pm")) {
                    // Copied from the format itself, which keeps its letter case: for "AM/PM" at
                    // hour 15, two characters from offset 3 give "PM".
                    out_ += format.mid(p + (hour_ >= 12 ? 3 : 0), 2);
                    i += 4;
                    use12Hour = true;
                } else if (MatchesAt(format, p, u"a/p")) {
                    out_ += format.mid(p + (hour_ >= 12 ? 2 : 0), 1);
                    i += 2;
                    use12Hour = true;
                } else if (MatchesAt(format, p, u"ampm")) {
                    out_ += hour_ < 12 ? fs_.TimeAMString : fs_.TimePMString;
                    i += 3;
                    use12Hour = true;
                } else if (MatchesAt(format, p, u"aaaa")) {
                    // Tested before "aaa", which would also match the first three letters of this
                    // code.
                    out_ += Entry(fs_.LongDayNames, DayOfWeek(value_));
                    i += 3;
                } else if (MatchesAt(format, p, u"aaa")) {
                    out_ += Entry(fs_.ShortDayNames, DayOfWeek(value_));
                    i += 2;
                } else {
                    out_ += starter;
                }
                break;
            }
            case u'C': {
                // The run is consumed but its length is ignored, so "ccc" writes the same as "c".
                count();
                Append(fs_.ShortDateFormat, level + 1);
                DecodeTimePart();
                // A value at exactly midnight, down to the millisecond, is written as the date
                // alone.
                if (hour_ != 0 || minute_ != 0 || second_ != 0 || msec_ != 0) {
                    out_ += u' ';
                    Append(fs_.LongTimeFormat, level + 1);
                }
                break;
            }
            case u'/':
                // A null separator removes the character from the output.
                if (!fs_.DateSeparator.isNull())
                    out_ += fs_.DateSeparator;
                break;
            case u':':
                if (!fs_.TimeSeparator.isNull())
                    out_ += fs_.TimeSeparator;
                break;
            case u'\'':
            case u'"': {
                const qsizetype start = i;
                // Only the same quote character closes the literal, so a double quote can stand
                // between single ones. Without a closing quote the rest of the format is literal,
                // and the check below keeps i from passing n.
                while (i < n && format.at(i) != starter)
                    ++i;
                out_ += QStringView(format).mid(start, i - start);
                if (i < n)
                    ++i;
                break;
            }
            default:
                out_ += starter;
                break;
            }
        }
    }

    QString Result() const { return out_; }

private:
    void DecodeDatePart()
    {
        // The flag is needed because the fields start at zero, and zero is also a valid result for
        // parts such as the hour.
        if (!dateDecoded_) {
            DecodeDate(value_, year_, month_, day_);
            dateDecoded_ = true;
        }
    }
    void DecodeTimePart()
    {
        if (!timeDecoded_) {
            DecodeTime(value_, hour_, minute_, second_, msec_);
            timeDecoded_ = true;
        }
    }
    void Number(int value, int digits)
    {
        // Pads on the left but never cuts: 7 with 2 digits gives "07", 12 with 1 digit stays "12".
        out_ += QString::number(value).rightJustified(digits, u'0');
    }

    TDateTime value_;
    const TFormatSettings& fs_;
    QString out_;
    bool dateDecoded_ = false;
    bool timeDecoded_ = false;
    int year_ = 0, month_ = 0, day_ = 0;
    int hour_ = 0, minute_ = 0, second_ = 0, msec_ = 0;
};

} // namespace

QString FormatDateTime(const QString& format, TDateTime value, const TFormatSettings& fs)
{
    DateTimeWriter writer(value, fs);
    // Append returns at once on an empty format, so "c" is used in its place.
    writer.Append(format.isEmpty() ? QStringLiteral("c") : format, 0);
    return writer.Result();
}

QString DateTimeToStr(TDateTime value, const TFormatSettings& fs)
{
    return FormatDateTime(QStringLiteral("c"), value, fs);
}

QString DateToStr(TDateTime value, const TFormatSettings& fs)
{
    // The settings' format runs at level 0 here and may itself nest once; reached through "c" it
    // runs at level 1, where a further nested format adds nothing.
    return FormatDateTime(fs.ShortDateFormat, value, fs);
}

QString TimeToStr(TDateTime value, const TFormatSettings& fs)
{
    return FormatDateTime(fs.LongTimeFormat, value, fs);
}
