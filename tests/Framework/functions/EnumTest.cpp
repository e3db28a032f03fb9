// TEnum over a described enumeration.
#include "Framework/functions/ZEQDados.h"
#include "tests/support/QtPrinters.h"

#include <gtest/gtest.h>

// Sample enumeration for the lookups by name, ordinal and description. TEnum gets its texts from
// the TEnumInfo specialisation that follows.
enum TTipoTeste : int { ttAcao, ttProducao, ttVenda }; // fixed type: out-of-range values are valid
template <>
struct TEnumInfo<TTipoTeste>
{
    // The position in the array is the ordinal, so the entries must follow the order of the
    // enumeration.
    static constexpr const char* Nomes[] = {"ttAcao", "ttProducao", "ttVenda"};
    // Accents and capitals are here on purpose: the search by description has to match without
    // them.
    static constexpr const char* Descricoes[] = {"Ação", "Produção", "Venda"};
};

// Has names but no Descricoes, to show that descriptions are optional.
enum class TSemDescricao { sdUm, sdDois };
template <>
struct TEnumInfo<TSemDescricao>
{
    static constexpr const char* Nomes[] = {"sdUm", "sdDois"};
};

namespace {

// Reads the literal as UTF-8, which the accented texts need.
QString U(const char* s) { return QString::fromUtf8(s); }

// An unknown name is not an error, whereas an ordinal outside the enumeration throws, as
// ErrorsNameTheOperation shows.
TEST(TEnum, NamesAndOrdinals)
{
    using E = TEnum<TTipoTeste>;
    EXPECT_EQ(E::GetEnum(U("ttVenda")), ttVenda);
    EXPECT_EQ(E::GetEnum(U("TTPRODUCAO")), ttProducao); // letter case ignored
    EXPECT_EQ(E::GetEnum(U("ttInexistente")), ttAcao);  // unknown name: the first value…
    EXPECT_EQ(E::GetEnumIndex(U("ttInexistente")), -1); // …while its index is -1
    EXPECT_EQ(E::GetEnumIndex(U("ttvenda")), 2);
    EXPECT_EQ(E::GetEnumIndex(ttProducao), 1);
    EXPECT_EQ(E::GetEnum(2), ttVenda);
    EXPECT_EQ(E::GetEnumString(ttProducao), U("ttProducao"));
    EXPECT_EQ(E::GetEnumString(0), U("ttAcao"));
}

TEST(TEnum, Descriptions)
{
    using E = TEnum<TTipoTeste>;
    EXPECT_EQ(E::GetEnumDesc(ttAcao), U("Ação"));
    EXPECT_EQ(E::GetEnumDesc(1), U("Produção"));
    // Here an ordinal out of range gives an empty text and no exception, unlike GetEnumString.
    EXPECT_EQ(E::GetEnumDesc(7), QString());
    // Starts as true, so the check below proves that a match resets it.
    bool invalido = true;
    // Matches "Produção" with the outer spaces, the letter case and the accents ignored.
    EXPECT_EQ(E::GetEnumByDesc(U(" producao "), ttVenda, invalido), ttProducao);
    EXPECT_FALSE(invalido);
    // Without a match the caller gets its own fallback back, and the flag is set.
    EXPECT_EQ(E::GetEnumByDesc(U("compra"), ttVenda, invalido), ttVenda);
    EXPECT_TRUE(invalido);
    EXPECT_EQ(E::GetEnumByDesc(U("ACAO"), ttVenda), ttAcao);

    QStringList nomes;
    E::GetEnumList(nomes, false);
    EXPECT_EQ(nomes, (QStringList{U("ttAcao"), U("ttProducao"), U("ttVenda")}));
    // The list is added to and not cleared: the earlier entry stays first.
    QStringList descricoes{U("já havia")};
    E::GetEnumList(descricoes, true);
    EXPECT_EQ(descricoes, (QStringList{U("já havia"), U("Ação"), U("Produção"), U("Venda")}));

    QStringList vazias;
    TEnum<TSemDescricao>::GetEnumList(vazias, true);
    // One empty entry for each value, so positions still agree with ordinals.
    EXPECT_EQ(vazias, (QStringList{QString(), QString()}));
    EXPECT_EQ(TEnum<TSemDescricao>::GetEnumDesc(TSemDescricao::sdDois), QString());
    EXPECT_EQ(TEnum<TSemDescricao>::GetEnum(U("sddois")), TSemDescricao::sdDois);
}

TEST(TEnum, ErrorsNameTheOperation)
{
    using E = TEnum<TTipoTeste>;
    // Returns the exception's message, or an empty text when nothing was thrown, which then fails
    // the prefix checks.
    const auto mensagem = [](auto&& f) {
        try {
            f();
        } catch (const Exception& e) {
            return e.Message();
        }
        return QString();
    };
    const QString m = mensagem([] { E::GetEnumString(99); });
    EXPECT_TRUE(m.startsWith(U("ZEQ.Dados.TEnumHelper<T>.GetEnumString(const pIndex: integer)\r\r"))) << m.toStdString();
    // The prefix has 63 characters, so a size above 64 means that more text follows the
    // operation's name.
    EXPECT_GT(m.size(), 64);
    EXPECT_TRUE(mensagem([] { E::GetEnum(-1); }).startsWith(U("ZEQ.Dados.TEnum<T>.GetEnum(const pIndex: integer): T\r\r")));
    // Ordinal 5 lies outside the three values. The overloads for index and for value each report
    // their own signature.
    EXPECT_TRUE(mensagem([] { E::GetEnumString(static_cast<TTipoTeste>(5)); })
                    .startsWith(U("ZEQ.Dados.TEnumHelper<T>.GetEnumString(const pEnum: T)\r\r")));
    // GetEnumIndex names itself GetIndex in the message.
    EXPECT_TRUE(mensagem([] { E::GetEnumIndex(static_cast<TTipoTeste>(5)); })
                    .startsWith(U("ZEQ.Dados.TEnumHelper<T>.GetIndex(const pEnum: T)\r\r")));
}

} // namespace
