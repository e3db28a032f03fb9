// What the reader makes of destinations and fields: those it skips, what skipping them
// loses, links, and the old paragraph numbering's styles.
#include "platform/ui/rtf/RtfReaderState.h"

#include <QSet>

namespace Rtf::detail {

// True means the whole group is passed over. "pict", "object" and "shp" are in the set although
// the reader handles them: Word tests for those first, and they reach this set only where it
// cannot open them, as inside another picture.
bool SkippedDestination(const QByteArray& word)
{
    static const QSet<QByteArray> skipped = {
        "stylesheet", "info", "pict", "object", "header", "footer", "headerl", "headerr", "headerf",
        "footerl", "footerr", "footerf", "listtable", "listoverridetable", "rsidtbl", "generator",
        "xmlnstbl", "themedata", "colorschememapping", "latentstyles", "datastore", "filetbl", "revtbl",
        "pgdsctbl", "footnote", "annotation", "xe", "tc", "txe", "shp", "shpinst", "nonshppict",
        "bkmkstart", "bkmkend", "template", "private", "mmathPr", "pntext", "pntxta", "pntxtb"};
    return skipped.contains(word);
}

// An empty result means the skipped group is no loss to report, and Lost ignores it. The prefix
// test gathers variants such as "headerl" and "footerr" under one kind.
QString LostKind(const QByteArray& word)
{
    if (word.startsWith("header") || word.startsWith("footer"))
        return QStringLiteral("header");
    if (word == "footnote")
        return QStringLiteral("footnote");
    if (word == "annotation")
        return QStringLiteral("annotation");
    if (word == "bkmkstart")
        return QStringLiteral("bookmark");
    if (word == "xe" || word == "tc")
        return QStringLiteral("index");
    return QString();
}

QString HyperlinkTarget(const QString& instruction)
{
    // Empty means the field is no link. HYPERLINK "a.htm" \l "part2" gives a.htm#part2, and with
    // the \l part alone the result is #part2.
    const QString in = instruction.trimmed();
    if (!in.startsWith(QLatin1String("HYPERLINK"), Qt::CaseInsensitive))
        return QString();
    QString target, local;
    // Arguments are quoted or bare; \l names a place in a document, \o a tip, \t a frame.
    const QString rest = in.mid(9);
    // Holds the last switch, without its backslash and in lower case, until its argument arrives.
    QString pendingSwitch;
    for (qsizetype i = 0; i < rest.size();) {
        if (rest.at(i).isSpace()) { ++i; continue; }
        QString arg;
        bool isSwitch = false;
        if (rest.at(i) == u'"') {
            // A quote that is never closed takes the rest of the instruction.
            const qsizetype end = rest.indexOf(u'"', i + 1);
            arg = rest.mid(i + 1, (end < 0 ? rest.size() : end) - i - 1);
            i = end < 0 ? rest.size() : end + 1;
        } else {
            qsizetype end = i;
            while (end < rest.size() && !rest.at(end).isSpace())
                ++end;
            arg = rest.mid(i, end - i);
            // Only a bare argument can be a switch; a quoted path may begin with backslashes.
            isSwitch = arg.startsWith(u'\\');
            i = end;
        }
        if (isSwitch) {
            pendingSwitch = arg.mid(1).toLower();
            continue;
        }
        // \l keeps its argument as the place, and the first argument without a switch is the
        // target. Anything else, such as the tip after \o, is dropped.
        if (pendingSwitch == QLatin1String("l"))
            local = arg;
        else if (pendingSwitch.isEmpty() && target.isEmpty())
            target = arg;
        pendingSwitch.clear();
    }
    // A field doubles a backslash of a path inside the quotes.
    target.replace(QLatin1String("\\\\"), QLatin1String("\\"));
    if (!local.isEmpty())
        target += u'#' + local;
    return target;
}

QTextListFormat::Style PnStyle(const QByteArray& word)
{
    // Qt's lists have no style for ordinals or numbers in words, so these count in plain decimals.
    // Undefined tells PnWord that the word names no style.
    if (word == "pndec" || word == "pncard" || word == "pnord" || word == "pnordt" || word == "pncardt")
        return QTextListFormat::ListDecimal;
    if (word == "pnucltr") return QTextListFormat::ListUpperAlpha;
    if (word == "pnlcltr") return QTextListFormat::ListLowerAlpha;
    if (word == "pnucrm") return QTextListFormat::ListUpperRoman;
    if (word == "pnlcrm") return QTextListFormat::ListLowerRoman;
    return QTextListFormat::ListStyleUndefined;
}

bool ContainerDestination(const QByteArray& word)
{
    // These groups are searched for a result that can be shown instead of being skipped outright.
    return word == "object" || word == "shp";
}

} // namespace Rtf::detail
