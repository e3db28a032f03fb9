// JSON helpers of the router protocol: streams and texts in the ANSI code page, and files as
// a JSON array of their bytes, size and name.
#include "messaging/UProtMsg.h"
#include "platform/rtl/AnsiCodec.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QSaveFile>
#include <cmath>

namespace {

// Reports a syntax error as no value. Which kind of document came out is for the callers to check,
// and they throw on the wrong one.
std::optional<QJsonDocument> Parse(const QByteArray& bytes)
{
    QJsonParseError err{};
    QJsonDocument doc = QJsonDocument::fromJson(bytes, &err);
    if (err.error != QJsonParseError::NoError)
        return std::nullopt;
    return doc;
}

} // namespace

QString TZEQJSon::StreamToString(QIODevice* pStream)
{
    if (!pStream)
        return QString();
    // A closed stream is opened here and stays open afterwards; one that cannot be opened gives
    // the same empty text as a null pointer.
    if (!pStream->isOpen() && !pStream->open(QIODevice::ReadOnly))
        return QString();
    // Rewound so that the whole content is read, wherever the caller had left the position.
    pStream->seek(0);
    return AnsiToString(pStream->readAll());
}

std::unique_ptr<QIODevice> TZEQJSon::StringToStream(const QString& pString)
{
    auto buffer = std::make_unique<QBuffer>();
    // The data must go in before open(), as QBuffer ignores setData while it is open. The caller
    // gets the buffer open and positioned at its start.
    buffer->setData(AnsiFromString(pString));
    buffer->open(QIODevice::ReadWrite);
    return buffer;
}

std::optional<QJsonObject> TZEQJSon::StringToJSonObject(const QString& pJsonString)
{
    const auto doc = Parse(pJsonString.toUtf8());
    if (!doc)
        return std::nullopt;
    // Callers have two failures to handle: "{" gives no object, while "[1]" parses and throws.
    if (!doc->isObject())
        throw Exception(QStringLiteral("The JSON text is not an object"));
    return doc->object();
}

QString TZEQJSon::JSonObjectToString(const QJsonObject& pJSonObject)
{
    return QString::fromUtf8(QJsonDocument(pJSonObject).toJson(QJsonDocument::Compact));
}

std::optional<QJsonArray> TZEQJSon::StringToJSonArray(const QString& pJSonString)
{
    QByteArray ascii;
    ascii.reserve(pJSonString.size());
    for (QChar c : pJSonString)
        ascii += c.unicode() < 128 ? static_cast<char>(c.unicode()) : '?';
    const auto doc = Parse(ascii);
    if (!doc)
        return std::nullopt;
    if (!doc->isArray())
        throw Exception(QStringLiteral("The JSON text is not an array"));
    return doc->array();
}

QString TZEQJSon::JSonArrayToString(const QJsonArray& pJSonArray)
{
    return QString::fromUtf8(QJsonDocument(pJSonArray).toJson(QJsonDocument::Compact));
}

QJsonArray TZEQJSon::FileToJSonFile(const QString& pFileName)
{
    QFile f(pFileName);
    if (!f.open(QIODevice::ReadOnly))
        throw EFOpenError(QStringLiteral("Cannot open file \"%1\". %2").arg(pFileName, f.errorString()));
    const QByteArray bytes = f.readAll();
    QString list;
    // A byte takes at most five characters: three digits and the ", " between items.
    list.reserve(bytes.size() * 5);
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        if (i > 0)
            list += QLatin1String(", ");
        // Without the unsigned cast a byte of 255 could be written as "-1", which JSonFileToFile
        // refuses.
        list += QString::number(static_cast<unsigned char>(bytes[i]));
    }
    // The size lets the reader notice a list cut short, and just the file name is stored, without
    // its folder.
    return QJsonArray{list, static_cast<qint64>(bytes.size()), QFileInfo(pFileName).fileName()};
}

void TZEQJSon::JSonFileToFile(const QJsonArray& pJSonFile, const QString& pDestDir, const QString& pFileName)
{
    if (pJSonFile.size() < 3 || !pJSonFile.at(0).isString() || !pJSonFile.at(1).isDouble())
        throw Exception(QStringLiteral("The JSON file array is not [bytes, size, name]"));
    const double sizeValue = pJSonFile.at(1).toDouble();
    // Refuses negative, fractional and oversized values before the number is converted and used to
    // reserve memory.
    if (sizeValue < 0 || sizeValue != std::floor(sizeValue) || sizeValue > 2147483647.0)
        throw Exception(QStringLiteral("The JSON file array has an invalid size"));
    const qsizetype n = static_cast<qsizetype>(sizeValue);

    QByteArray bytes;
    bytes.reserve(n);
    const QString list = pJSonFile.at(0).toString();
    qsizetype pos = 0;
    // With "7, 255" and size 2, the first pass reads up to the comma at 1 and moves pos to 2; the
    // second finds no comma and reads to the end. Items beyond the size are ignored, and with size
    // 0 the list is not read at all.
    while (bytes.size() < n && pos <= list.size()) {
        qsizetype comma = list.indexOf(u',', pos);
        if (comma < 0)
            comma = list.size();
        const QStringView item = QStringView(list).mid(pos, comma - pos).trimmed();
        pos = comma + 1;
        bool ok = false;
        const int b = item.toInt(&ok, 10);
        // An empty item fails toInt too, so "1,,2" is refused if the size reaches that far.
        if (!ok || b < 0 || b > 255)
            throw Exception(QStringLiteral("The JSON file array holds an invalid byte value"));
        bytes += static_cast<char>(b);
    }
    // Thrown before any folder or file is touched.
    if (bytes.size() < n)
        throw Exception(QStringLiteral("The JSON file array holds %1 bytes, fewer than its size %2").arg(bytes.size()).arg(n));

    // A name that comes inside the array is only a file name: it must not lead out of pDestDir.
    QString name = pFileName;
    if (name.isEmpty()) {
        // Backslashes are turned first so that fileName() cuts Windows paths on other platforms
        // too: "..\x\a.txt" becomes "a.txt". An entry that is not a string reads as empty and is
        // refused below.
        name = QFileInfo(pJSonFile.at(2).toString().replace(u'\\', u'/')).fileName();
        if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
            throw Exception(QStringLiteral("The JSON file array holds no usable file name"));
    }
    // mkpath also succeeds when the folder already exists.
    if (!QDir().mkpath(pDestDir))
        throw EInOutError(QStringLiteral("Cannot create folder \"%1\"").arg(pDestDir));
    const QString target = QDir(pDestDir).filePath(name);
    // QSaveFile writes to a temporary file and puts it in place at commit(), so a failed write
    // leaves an existing target as it was.
    QSaveFile out(target);
    if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size() || !out.commit())
        throw EInOutError(QStringLiteral("Cannot write file \"%1\"").arg(target));
}
