// Per-user settings in TINI and keys of ini files; values are written as UTF-8 and read
// back also when another program left UTF-16 or 8-bit text.
#include "Framework/functions/FuncoesIni.h"

#include "Framework/data/QORConnection.h"
#include "platform/rtl/AnsiCodec.h"
#include "platform/rtl/IniFiles.h"
#include "platform/sql/SqlDialect.h"
#include "platform/sql/SqlTransaction.h"

#include <QStringDecoder>

namespace {

// Keeps text settings in the table TINI and in ini files. Table access binds the session and key
// through one shared helper; writing sends UTF-8 bytes, and reading picks the decoding from the
// bytes found. Ini access by folder and file first builds one checked path, then opens a
// short-lived ini object on it.
TSqlParams ParametrosTINI(const QString& sessao, const QString& chave)
{
    TSqlParams p;
    p.push_back(TSqlParam{QStringLiteral("pSESSAO"), Variant(sessao), ftString});
    p.push_back(TSqlParam{QStringLiteral("pCHAVE"), Variant(chave), ftString});
    return p;
}

// UTF-8 as written here; values other programs wrote may be UTF-16LE (from a wide-text
// cast) or the 8-bit code page.
QString DecodificaValor(const QByteArray& bytes)
{
    // Must come before the UTF-8 attempt, because zero bytes are valid UTF-8 and would end up
    // inside the text. Text counts as UTF-16 when every second byte is zero, so 41 00 62 00 gives
    // "Ab"; characters from U+0100 up do not match this test.
    if (bytes.size() >= 2 && bytes.size() % 2 == 0) {
        bool utf16 = true;
        for (qsizetype i = 1; i < bytes.size() && utf16; i += 2)
            utf16 = bytes.at(i) == 0;
        if (utf16)
            return QString::fromUtf16(reinterpret_cast<const char16_t*>(bytes.constData()), bytes.size() / 2);
    }
    // Stateless makes a sequence cut off at the end count as an error instead of waiting for more
    // input; a lone E9 byte therefore reaches the 8-bit fallback.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // The type must stay QString: the call returns a lazy object, and decoding, which sets the
    // error flag, happens on this conversion.
    QString texto = utf8(bytes);
    if (!utf8.hasError())
        return texto;
    return AnsiToString(bytes);
}

void ValidaCaminho(const QString& parte)
{
    for (const QChar c : parte)
        if (c.unicode() < 32)
            throw EArgumentException(QStringLiteral("Invalid characters in path"));
}

} // namespace

void GravaValorTINI(const QString& Sessao, const QString& Chave, const QString& Valor, TQORConnection* Connection)
{
    if (!Connection)
        return;
    TSqlConnection& sql = Connection->SqlConnection();
    // The dialect decides how the blob placeholder is written; the same fragment serves the update
    // and the insert.
    const QString valor = sql.Dialect().BlobCast(QStringLiteral(":pVALOR"));
    TSqlParams p = ParametrosTINI(Sessao, Chave);
    p.push_back(TSqlParam{QStringLiteral("pVALOR"), Variant(Valor.toUtf8()), ftBlob});

    // Update, count and insert stay in one transaction, so a failure between them leaves no
    // half-done change.
    RunInOwnTransaction(sql, [&] {
        sql.Execute(QStringLiteral("UPDATE TINI SET SESSAO = :pSESSAO, CHAVE = :pCHAVE, VALOR = ") + valor +
                        QStringLiteral(" WHERE CHAVE = :pCHAVE AND SESSAO = :pSESSAO"),
                    p);
        // The row count of the update is not trusted (a server may not report it).
        const TSqlResult existe = sql.Query(
            QStringLiteral("SELECT COUNT(*) FROM TINI WHERE CHAVE = :pCHAVE AND SESSAO = :pSESSAO"), ParametrosTINI(Sessao, Chave));
        // No count row at all is treated like a count of zero and leads to the insert.
        if (existe.Rows.empty() || existe.Rows.front().front().AsInt64() == 0)
            sql.Execute(QStringLiteral("INSERT INTO TINI (SESSAO, CHAVE, VALOR) VALUES (:pSESSAO, :pCHAVE, ") + valor +
                            QStringLiteral(")"),
                        p);
    });
}

QString LeValorTINI(const QString& Sessao, const QString& Chave, const QString& Default, TQORConnection* Connection)
{
    if (!Connection)
        return QString();
    const TSqlResult r = Connection->SqlConnection().Query(
        QStringLiteral("SELECT VALOR FROM TINI WHERE CHAVE = :pCHAVE AND SESSAO = :pSESSAO"), ParametrosTINI(Sessao, Chave));
    // Stays empty for a missing row, a null and an empty value alike. Storing an empty text
    // therefore reads back as Default.
    QString texto;
    if (!r.Rows.empty() && !r.Rows.front().empty()) {
        const Variant& v = r.Rows.front().front();
        // Drivers may deliver the column as bytes or as text; bytes alone need their encoding
        // worked out.
        if (v.Kind() == VariantKind::Bytes)
            texto = DecodificaValor(v.AsBytes());
        else if (!v.IsNullOrEmpty())
            texto = v.AsString();
    }
    return texto.isEmpty() ? Default : texto;
}

// For example, folder "C:\dados\" and file ".\app.ini" become "C:/dados/" and "./app.ini", lose
// the end slash and the "./", and join as "C:/dados/app.ini".
QString JuntaCaminhoIni(const QString& Arquivo, const QString& Pasta)
{
    ValidaCaminho(Arquivo);
    ValidaCaminho(Pasta);
    QString arquivo = Arquivo;
    QString pasta = Pasta;
    arquivo.replace(u'\\', u'/');
    pasta.replace(u'\\', u'/');
    if (pasta.isEmpty() || arquivo.startsWith(u'/'))
        return arquivo;
    // The size test keeps a lone "/" whole, so the root folder does not turn into an empty one.
    while (pasta.size() > 1 && pasta.endsWith(u'/'))
        pasta.chop(1);
    while (arquivo.startsWith(QStringLiteral("./")))
        arquivo.remove(0, 2);
    return pasta.endsWith(u'/') ? pasta + arquivo : pasta + u'/' + arquivo;
}

void INIGravaString(const QString& Secao, const QString& Chave, const QString& Valor, const QString& Arquivo,
                    const QString& Pasta)
{
    TIniFile(JuntaCaminhoIni(Arquivo, Pasta)).WriteString(Secao, Chave, Valor);
}

Variant INILeString(const QString& Secao, const QString& Chave, const QString& Default, const QString& Arquivo,
                    const QString& Pasta)
{
    return Variant(TIniFile(JuntaCaminhoIni(Arquivo, Pasta)).ReadString(Secao, Chave, Default));
}

// Despite its name it returns key names, not values or booleans. Arquivo is used as given, without
// the checks and slash changes of JuntaCaminhoIni.
QStringList RetornaStringFormatBoolean(const QString& Secao, const QString& Arquivo)
{
    QStringList chaves;
    TIniFile(Arquivo).ReadSection(Secao, chaves);
    return chaves;
}
