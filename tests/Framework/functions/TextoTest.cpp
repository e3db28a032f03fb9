// Text routines.
#include "Framework/functions/FuncoesGlobais.h"
#include "Framework/functions/FuncoesTexto.h"
#include "platform/rtl/Exception.h"
#include "tests/support/QtPrinters.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>

namespace {

// The calculation is stored as a function, so it runs inside the checking loop and its failure is
// reported under the row's name.
struct Caso
{
    const char* nome;
    std::function<QString()> calculo;
    QString esperado;
};

void ConfereTabela(const std::vector<Caso>& casos)
{
    // EXPECT does not stop at a mismatch, so one run reports each failing row of the table.
    for (const Caso& c : casos)
        EXPECT_EQ(c.calculo(), c.esperado) << c.nome;
}

QString U(const char* s) { return QString::fromUtf8(s); }

TEST(Texto, ExtracaoEComprimento)
{
    // ASC gives the code of the first character, and 0 for an empty text.
    EXPECT_EQ(ASC(QString()), 0);
    EXPECT_EQ(ASC(U("€uro")), 128); // the code page's byte, not the Unicode value
    EXPECT_EQ(ASC(U("é")), 233);
    // Positions count from 1, so 2 is the b, code 98. A position outside the text on either side
    // gives 0 instead of reading past the ends.
    EXPECT_EQ(CopyChar(U("abc"), 2), 98);
    EXPECT_EQ(CopyChar(U("abc"), 4), 0);
    EXPECT_EQ(CopyChar(U("abc"), 0), 0);
    EXPECT_TRUE(Empty(QString()));
    EXPECT_TRUE(Empty(U("   ")));
    EXPECT_FALSE(Empty(U("\t"))); // only blanks count
    EXPECT_TRUE(TextoVazio(U(" \t\r\n")));
    EXPECT_FALSE(TextoVazio(U("\u00a0"))); // a non-breaking space is text
    EXPECT_EQ(ContaCaracter(U("banana"), u'a'), 3);
    // The search runs from the right but the position is still counted from the left, starting at
    // 1; 0 means not found.
    EXPECT_EQ(BuscaDireita(u'a', U("banana")), 6);
    EXPECT_EQ(BuscaDireita(u'x', U("banana")), 0);
    EXPECT_EQ(Len(U("ação")), 4);
    // Out-of-range arguments are tolerated: a negative length gives an empty text, too long a
    // length gives the whole text, and a start of 0 is taken as 1.
    ConfereTabela({
        {"Left 2", [] { return Left(U("abcdef"), 2); }, U("ab")},
        {"Left 300 is not cut to 44", [] { return Left(QString(300, u'x'), 300); }, QString(300, u'x')},
        {"Left negative", [] { return Left(U("abc"), -1); }, QString()},
        {"Right shorter", [] { return Right(U("abcdef"), 2); }, U("ef")},
        {"Right whole", [] { return Right(U("abc"), 3); }, U("abc")},
        {"Right longer", [] { return Right(U("abc"), 10); }, U("abc")},
        {"SubStr", [] { return SubStr(U("abcdef"), 2, 3); }, U("bcd")},
        {"SubStr from 0", [] { return SubStr(U("abcdef"), 0, 2); }, U("ab")},
        {"SubStr past end", [] { return SubStr(U("abc"), 5, 2); }, QString()},
    });
}

TEST(Texto, CaixaEAcentos)
{
    // Upper and Lower change only unaccented letters, while Maiusculo and Minusculo change the
    // accented ones too. The two accent removers cover different letters: TiraAcento leaves ñ and
    // ü, TiraAcentoAnsi handles ü but leaves è. TiraEnter puts a blank for each of \r and \n,
    // hence two blanks, and also raises the text to upper case.
    ConfereTabela({
        {"Upper ASCII only", [] { return Upper(U("ação e ÁGUA")); }, U("AçãO E ÁGUA")},
        {"Lower ASCII only", [] { return Lower(U("AÇÃO")); }, U("aÇÃo")},
        {"Maiusculo", [] { return Maiusculo(U("ação")); }, U("AÇÃO")},
        {"Minusculo", [] { return Minusculo(U("AÇÃO")); }, U("ação")},
        {"TiraAcento", [] { return TiraAcento(U("ÇÁÀÃÂÉÈÊÍÌÓÕÒÔÚÙÛ çáàãâéèêíìóõòôúùû ñü")); },
         U("CAAAAEEEIIOOOOUUU caaaaeeeiioooouuu ñü")},
        {"TiraAcentoAnsi", [] { return TiraAcentoAnsi(U("àâêôûãõáéíóúçü ÀÂÊÔÛÃÕÁÉÍÓÚÇÜ è")); },
         U("aaeouaoaeioucu AAEOUAOAEIOUCU è")},
        {"TiraEnter", [] { return TiraEnter(U("linha\r\nação")); }, U("LINHA  AÇÃO")},
    });
    // Outer blanks, accents and letter case are all ignored, but the remaining letters must match
    // in full.
    EXPECT_TRUE(ComparaSemAcento(U("  Ação "), U("acao")));
    EXPECT_TRUE(ComparaSemAcento(U("Produção"), U("PRODUCAO")));
    EXPECT_FALSE(ComparaSemAcento(U("Ação"), U("Acoes")));
}

TEST(Texto, RemocaoESubstituicao)
{
    // Several rows go beyond what the name suggests. Alltrim removes inner blanks too, while
    // tira_espaco leaves one blank of each run, even at the end. TiraLetra drops codes 65 to 122,
    // which include [, _ and ` between the letter ranges, keeps { at 123, and treats "isento" as a
    // special word. TiraCaracterFloat leaves the $ in place.
    ConfereTabela({
        {"Ltrim three blanks", [] { return Ltrim(U("   abc ")); }, U("abc ")},
        {"Ltrim keeps tab", [] { return Ltrim(U("\tabc")); }, U("\tabc")},
        {"Rtrim", [] { return Rtrim(U(" abc   ")); }, U(" abc")},
        {"Alltrim inner", [] { return Alltrim(U(" a b  c ")); }, U("abc")},
        {"tira_espaco", [] { return tira_espaco(U("a   b  c ")); }, U("a b c ")},
        {"TiraCaracter", [] { return TiraCaracter(U("1.234.567"), u'.'); }, U("1234567")},
        {"TiraTudo", [] { return TiraTudo(U("Ação-12/3.4,5 (x){y}_%:$*\\–z")); }, U("Acao12345 xyz")},
        {"TiraAspasEPontoeVirgula", [] { return TiraAspasEPontoeVirgula(U("a\"b;c")); }, U("abc")},
        {"TiraLetra isento", [] { return TiraLetra(U("isento")); }, U("ISENTO")},
        {"TiraLetra codes 65..122", [] { return TiraLetra(U("12a.b[3_`z{")); }, U("12.3{")},
        {"TiraCaracterFloat", [] { return TiraCaracterFloat(U("R$ 1.234,56 reais")); }, U("$1.234,56")},
        {"TrocaVirgPPto", [] { return TrocaVirgPPto(U("1,5,6")); }, U("1.5.6")},
        {"ArrumaValorExtenso", [] { return ArrumaValorExtenso(U("AB****")); }, U("AB* * * *")},
    });
}

TEST(Texto, BuscaTroca)
{
    // After a replacement the search takes in the text before it again, so aaaa with aa to a goes
    // aaa, aa, a, and xaay goes xay, xy. If the replacement contained the search text this would
    // never end, so that case makes a single pass. An empty search text would match everywhere and
    // changes nothing.
    ConfereTabela({
        {"run of four halves to one", [] { return BuscaTroca(U("aaaa"), U("aa"), U("a")); }, U("a")},
        {"empty search changes nothing", [] { return BuscaTroca(U("abc"), QString(), U("x")); }, U("abc")},
        {"replacement combines with the text before it", [] { return BuscaTroca(U("xaay"), U("ay"), U("y")); }, U("xy")},
        {"deletion", [] { return BuscaTroca(U("a-b-c"), U("-"), QString()); }, U("abc")},
        {"replacement holding the search: one pass", [] { return BuscaTroca(U("banana"), U("a"), U("ab")); },
         U("babnabnab")},
        {"no occurrence", [] { return BuscaTroca(U("abc"), U("x"), U("y")); }, U("abc")},
        {"accented", [] { return BuscaTroca(U("coração"), U("ção"), U("cao")); }, U("coracao")},
    });
}

// The restart-from-the-beginning rule, spelled out naively, on many small texts.
TEST(Texto, BuscaTrocaMatchesTheRestartRule)
{
    // The fixed seed gives the same texts in each run, so a failure can be repeated. Three letters
    // are few enough for matches, and for new matches formed by replacements, to be common.
    std::mt19937 rng(12345);
    const auto texto = [&](int maxLen) {
        QString s;
        const int n = int(rng() % unsigned(maxLen + 1));
        for (int i = 0; i < n; ++i)
            s += QChar(u'a' + int(rng() % 3));
        return s;
    };
    int compared = 0;
    for (int iter = 0; iter < 3000; ++iter) {
        const QString t = texto(iter % 2 ? 12 : 48);
        QString p = texto(3);
        // An empty search text would be found at position 0 forever in the naive loop, so it is
        // replaced by a one-letter one.
        if (p.isEmpty())
            p = QStringLiteral("a");
        const QString r = texto(3);
        // A replacement that contains the search text follows the single-pass rule, which this
        // comparison does not describe.
        if (r.contains(p))
            continue;
        QString naive = t;
        int steps = 0;
        bool finished = true;
        for (qsizetype pos; (pos = naive.indexOf(p)) >= 0;) {
            naive.replace(pos, p.size(), r);
            // Some pairs multiply before they settle: with ab to bba, a b doubles each time it
            // passes an a, so a row of a's before it needs a huge number of steps. Such cases are
            // left out after 2000.
            if (++steps > 2000) {
                finished = false;
                break;
            }
        }
        if (!finished)
            continue;
        ASSERT_EQ(BuscaTroca(t, p, r), naive) << t.toStdString() << " " << p.toStdString() << "->" << r.toStdString();
        ++compared;
    }
    // Two kinds of case are skipped above; this makes sure that enough remain for the comparison
    // to mean something.
    EXPECT_GT(compared, 1000);
}

TEST(Texto, ConverteAcentosParaHTML)
{
    // An ampersand is converted only between blanks, so existing entities and a&b stay as they
    // are. In " & & " both signs share the middle blank, so a pass that used it up with the first
    // would miss the second. Angle brackets are left alone, but quotes are not.
    ConfereTabela({
        {"accents", [] { return ConverteAcentosParaHTML(U("é Ç ã Ü ß")); }, U("&eacute; &Ccedil; &atilde; &Uuml; &szlig;")},
        {"blank ampersand blank", [] { return ConverteAcentosParaHTML(U("a & b & c")); }, U("a &amp; b &amp; c")},
        {"adjacent ampersands", [] { return ConverteAcentosParaHTML(U(" & & ")); }, U(" &amp; &amp; ")},
        {"lone ampersand and brackets stay", [] { return ConverteAcentosParaHTML(U("a&b <i>")); }, U("a&b <i>")},
        {"quotes and signs", [] { return ConverteAcentosParaHTML(U("\"®©Ýþ\"")); }, U("&quot;&reg;&copy;&Yacute;&thorn;&quot;")},
        {"outside the table kept", [] { return ConverteAcentosParaHTML(U("Привет €5 😀")); }, U("Привет €5 😀")},
    });
}

TEST(Texto, ConstrucaoEPreenchimento)
{
    // In StrZero the width includes the sign, the point and the decimals, hence -05 and 0012.50,
    // and a value that is too wide is kept whole. In CompletaTexto, E fills on the left and D on
    // the right, in either letter case. The fill is added in whole pieces: abc needs two of xy to
    // reach 6, which gives xyxyabc, and the final true cuts that to xyxyab.
    ConfereTabela({
        {"Replicate", [] { return Replicate(u'*', 3); }, U("***")},
        {"Replicate 0", [] { return Replicate(u'*', 0); }, QString()},
        {"Repete negative", [] { return Repete(u'-', -2); }, QString()},
        {"Espacos", [] { return Espacos(4); }, U("    ")},
        {"StrZero", [] { return StrZero(5, 3, 0); }, U("005")},
        {"StrZero negative", [] { return StrZero(-5, 3, 0); }, U("-05")},
        {"StrZero decimals", [] { return StrZero(12.5, 7, 2); }, U("0012.50")},
        {"StrZero half away", [] { return StrZero(2.5, 3, 0); }, U("003")},
        {"StrZero wider value", [] { return StrZero(123456, 3, 0); }, U("123456")},
        {"d", [] { return d(1234.5, 10); }, U("  1.234,50")},
        {"d narrow", [] { return d(1234567.891, 3); }, U("1.234.567,89")},
        {"center same width", [] { return center(U("abc"), 3); }, U(" abc")},
        {"center wider", [] { return center(U("abc"), 8); }, U("   abc")},
        {"center one longer", [] { return center(U("abcd"), 3); }, U(" abcd")},
        {"center much longer", [] { return center(U("abcdef"), 3); }, U("abcdef")},
        {"CompletaTexto left", [] { return CompletaTexto(U("5"), U("e"), U("0"), 3, false); }, U("005")},
        {"CompletaTexto blank fill", [] { return CompletaTexto(U("ab"), U("D"), U("  "), 4, false); }, U("ab  ")},
        {"CompletaTexto cut", [] { return CompletaTexto(U("abc"), U("E"), U("xy"), 6, true); }, U("xyxyab")},
        {"CompletaTexto no cut", [] { return CompletaTexto(U("abcdef"), U("D"), U("x"), 3, false); }, U("abcdef")},
    });
    // Half of the free width, with halves rounded to the even number, unlike StrZero, which rounds
    // them away from zero. A text wider than the field gives a negative value: (3 - 6) / 2 = -1.5
    // becomes -2.
    EXPECT_EQ(Centra(U("abc"), 8), 2); // 2.5 to even
    EXPECT_EQ(Centra(U("a"), 4), 2);   // 1.5 to even
    EXPECT_EQ(Centra(U("abcdef"), 3), -2);
}

TEST(Texto, IncrementaString)
{
    // The last character moves to the next character code, whatever it is, so 9 becomes a colon.
    // From Z upwards, lower-case letters included, it returns to A and carries to the left, and a
    // code made only of Z grows by one letter. Blank codes start at A.
    const std::vector<std::pair<QString, QString>> casos{
        {QString(), U("A")}, {U("  "), U("A")}, {U("A"), U("B")},    {U("AZ"), U("BA")},
        {U("ZZ"), U("AAA")}, {U("A9"), U("A:")}, {U("Ab"), U("BA")}, {U("0"), U("1")},
    };
    for (const auto& [codigo, proximo] : casos)
        EXPECT_EQ(IncrementaString(codigo), proximo) << codigo.toStdString();
}

TEST(Texto, Separacao)
{
    // Values are added after what the vector already holds, and only the new ones are counted.
    // Index 0 is reserved: an empty vector first gets an empty element there, so the first value
    // is always at index 1. A delimiter at the end adds no empty value.
    std::vector<QString> partes{U("zero")};
    EXPECT_EQ(SeparaValorStringArray(U("a;b;;c"), partes, U(";")), 4);
    EXPECT_EQ(partes, (std::vector<QString>{U("zero"), U("a"), U("b"), QString(), U("c")}));
    std::vector<QString> vazio; // sized by the routine, not by the caller
    EXPECT_EQ(SeparaValorStringArray(U("x||y||"), vazio, U("||")), 2);
    EXPECT_EQ(vazio, (std::vector<QString>{QString(), U("x"), U("y")}));

    QStringList lista;
    // The result is not the number of lines added: it is 4 here while the list gets two. Values
    // are trimmed and raised to upper case before the duplicate check, and empty ones are not
    // added.
    EXPECT_EQ(SeparaValorStringTStrings(U("a;A;;b; "), lista, false), 4);
    EXPECT_EQ(lista, (QStringList{U("A"), U("B")}));
    QStringList semDuplicar{U("A")};
    SeparaValorStringTStrings(U(" a ;ç"), semDuplicar, false);
    EXPECT_EQ(semDuplicar, (QStringList{U("A"), U("Ç")})); // " a " is the "A" already there
    QStringList comDuplicados;
    SeparaValorStringTStrings(U("x;x"), comDuplicados, true);
    EXPECT_EQ(comDuplicados, (QStringList{U("X"), U("X")}));

    // Empty values between delimiters are kept, but the one after a final delimiter is not.
    EXPECT_EQ(SeparaValorPorDelimitador(u',', U("a,,b,")), (QStringList{U("a"), QString(), U("b")}));
    EXPECT_EQ(SeparaValorPorDelimitador(u',', U("a,b")), (QStringList{U("a"), U("b")})); // no hang
    EXPECT_TRUE(SeparaValorPorDelimitador(u',', QString()).isEmpty());

    // Blanks around the wanted text are ignored, while letter case counts.
    EXPECT_TRUE(TextoEstaNaLista(U(" SP "), {U("RJ"), U("SP")}));
    EXPECT_FALSE(TextoEstaNaLista(U("sp"), {U("RJ"), U("SP")}));
}

TEST(Texto, QuebraTexto)
{
    struct C
    {
        QString texto;
        int posicao;
        QString cabeca, resto;
    };
    // The position counts from 1. In the first row it falls on the i of Silva and walks back to
    // the blank at 8; the head is what stands before that blank and the rest what follows it.
    // Without a separator the character at the position goes to the rest, so abcdefgh at 4 leaves
    // three letters. A position past the end moves nothing.
    const std::vector<C> casos{
        {U("Joao da Silva Sauro"), 10, U("Joao da"), U("Silva Sauro")},
        {U("Joao da Silva Sauro"), 7, U("Joao da"), U("Silva Sauro")}, // the next character is the separator
        {U("abcdefgh"), 4, U("abc"), U("defgh")},                      // no separator: cut at the position
        // A position at the end walks back to the last separator like any other.
        {U("Joao da Silva"), 13, U("Joao da"), U("Silva")},
        {U("Joao da "), 8, U("Joao da"), QString()},
        {U("abc"), 3, U("ab"), U("c")}, // no separator: cut at the position
        {U("abc"), 10, U("abc"), QString()},
    };
    for (const C& c : casos) {
        // QuebraTexto shortens its argument to the head and returns the rest, so it works on a
        // copy and the next check looks at what is left.
        QString t = c.texto;
        EXPECT_EQ(QuebraTexto(t, c.posicao, U(" ")), c.resto) << c.texto.toStdString() << " " << c.posicao;
        EXPECT_EQ(t, c.cabeca) << c.texto.toStdString() << " " << c.posicao;
    }
    QString longo = U("ab ") + QString(1500, u'x');
    EXPECT_EQ(QuebraTexto(longo, 2, U(" ")).size(), 1500); // the whole tail, not 1000 of it
    EXPECT_EQ(longo, U("ab"));
}

TEST(Texto, Formata)
{
    // The arguments after the text are the number of lines, their width and the fill character,
    // and the lines come back joined in one string. Widening repeats blanks in the gaps: ab cd
    // grows from 5 to 8 with three more. In the last row the 20 characters divide into "um dois
    // tr" and "es  quatro", so only the second ten gained a blank.
    ConfereTabela({
        {"widened until full", [] { return Formata(U("ab cd"), 1, 8, u'*'); }, U("ab    cd")},
        {"short last line without blanks is padded",
         [] { return Formata(U("abcdefghij"), 2, 6, u'*'); }, U("abcdefghij**")},
        {"line ending with a full stop is not widened", [] { return Formata(U("ab c."), 1, 8, u'-'); }, U("ab c.---")},
        {"gap of 21 or more is not widened", [] { return Formata(U("a b"), 1, 24, u'-'); },
         U("a b") + QString(21, u'-')},
        {"two full lines", [] { return Formata(U("um dois tres quatro"), 2, 10, u'.'); }, U("um dois tres  quatro")},
    });
}

TEST(Texto, Extcem)
{
    // The blanks inside and around the words are part of the result. The exact 100 has its own
    // word, in capitals, while other hundreds are joined to what follows; 000 gives nothing, and a
    // character that is not a digit raises an exception.
    EXPECT_EQ(Extcem(U("015")), U("    Quinze "));
    EXPECT_EQ(Extcem(U("100")), U("CEM"));
    EXPECT_EQ(Extcem(U("000")), QString());
    EXPECT_EQ(Extcem(U("010")), U("    Dez "));
    EXPECT_EQ(Extcem(U("123")), U("Cento e     Vinte e  Tres "));
    EXPECT_EQ(Extcem(U("200")), U("Duzentos    "));
    EXPECT_EQ(Extcem(U("007")), U(" Sete "));
    EXPECT_THROW(Extcem(U("1x5")), EConvertError);
}

// The caller's side of Converte: the whole amount in three groups, then the cents.
QString PorExtenso(const QString& inteiro9, const QString& centavos2)
{
    // Converte appends to this global, so text left from an earlier amount would stand in front of
    // the new one.
    cTexto.clear();
    cTipoMoeda = 3;
    // The three groups are set before the first call because the wording of one depends on the
    // others: 001000000 ends in DE REAIS, but with 500 in the last group the DE is gone.
    cPosicao1 = inteiro9.mid(0, 3);
    cPosicao2 = inteiro9.mid(3, 3);
    cPosicao3 = inteiro9.mid(6, 3);
    // The second argument names the place of the group: 1 for millions, 2 for thousands, 3 for
    // units and 4 for cents. As each call appends its words, the calls must run in this order.
    Converte(cPosicao1, 1);
    Converte(cPosicao2, 2);
    Converte(cPosicao3, 3);
    // Groups have three digits, so the two cents digits get a leading zero: 56 becomes 056.
    Converte(U("0") + centavos2, 4);
    return cTexto;
}

TEST(Texto, ValorPorExtenso)
{
    struct C
    {
        const char* inteiro;
        const char* centavos;
        const char* texto;
    };
    // The uneven blanks belong to the expected text. For 1234,56 the groups are 000, 001, 234 and
    // 056: the first adds nothing, the second UM MIL, the third the hundreds and the currency, the
    // last the cents after an E. Singular and plural follow the whole amount, so 1 gives REAL but
    // 21 gives REAIS.
    const std::vector<C> casos{
        {"000000001", "00", " UM REAL "},
        {"000000002", "00", " DOIS REAIS "},
        {"000000100", "00", "CEM REAIS "},
        {"000000115", "00", "CENTO E QUINZE REAIS "},
        {"000001234", "56", "UM MIL DUZENTOS E TRINTA E  QUATRO REAIS  E CINQUENTA E  SEIS CENTAVOS"},
        {"000000021", "01", "VINTE E UM REAIS  E UM CENTAVO"},
        {"000000000", "50", " CINQUENTA CENTAVOS"},
        {"000001000", "00", " UM MIL REAIS "},           // the currency word is not lost
        {"001000000", "00", " UM MILHAO DE REAIS "},
        {"002000000", "00", " DOIS MILHOES DE REAIS "},
        {"001000500", "00", " UM MILHAO QUINHENTOS REAIS "},
        {"000002000", "10", " DOIS MIL REAIS  E DEZ CENTAVOS"},
    };
    for (const C& c : casos)
        EXPECT_EQ(PorExtenso(U(c.inteiro), U(c.centavos)), U(c.texto)) << c.inteiro << "," << c.centavos;

    // PorExtenso fixes the currency at 3, so the globals are set by hand here for currency 2. The
    // higher groups must be zero for the singular to be chosen.
    cTexto.clear();
    cTipoMoeda = 2;
    cPosicao1 = U("000");
    cPosicao2 = U("000");
    cPosicao3 = U("001");
    Converte(cPosicao3, 3);
    EXPECT_EQ(cTexto, U(" UM DOLAR "));
    // A group with a letter in it is refused by an exception and not read as a smaller number.
    cPosicao3 = U("0x1");
    EXPECT_THROW(Converte(cPosicao3, 3), EConvertError);
}

TEST(Texto, IIfVariant)
{
    // The two alternatives may be of different types; the chosen one is read back here in its own
    // type.
    EXPECT_EQ(IIfVariant(true, Variant(1), Variant(QStringLiteral("b"))).AsInteger(), 1);
    EXPECT_EQ(IIfVariant(false, Variant(1), Variant(QStringLiteral("b"))).AsString(), U("b"));
}

} // namespace
