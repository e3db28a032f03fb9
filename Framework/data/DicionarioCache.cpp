// The dictionary cache file: one list of members, in file order, drives the writer, the
// reader and the smallest size of each element, so the three cannot drift apart.
#include "Framework/data/DicionarioCache.h"

#include <zlib.h>

#include <concepts>
#include <cstring>
#include <type_traits>
#include <vector>

namespace {

constexpr char Magia[] = {'Z', 'E', 'Q', 'T', 'S', 'G'};
constexpr quint16 Formato = 1;
constexpr qsizetype Cabecalho = sizeof(Magia) + 2 + 4;

// The members of each dictionary type in the order the file holds them. A visitor takes a
// text, an integer or a Boolean with operator(), and an array with Lista.
template <class T, class S>
concept De = std::same_as<std::remove_const_t<T>, S>;

void Membros(auto& v, De<TSListaLookup> auto& p)
{
    v(p.Texto);
    v(p.Valor);
}

// A lookup's field pair and a parent relation's are stored alike.
template <class T>
concept ParDeCampos = De<T, TSLookupSAtrib> || De<T, TSRelacionaTabelaPai>;

void Membros(auto& v, ParDeCampos auto& p)
{
    v(p.CampoPai);
    v(p.CampoFilho);
}

void Membros(auto& v, De<TSatrib> auto& c)
{
    v(c.Campo);
    v(c.Descricao);
    v(c.Tipo);
    v(c.Tamanho);
    v(c.Chave);
    v(c.Mascara);
    v(c.VisivelNaPesquisa);
    v(c.TipoControle);
    v(c.PropriedadeControle);
    v.Lista(c.ValoresLista);
    v(c.Incremento);
    v(c.ValorPadrao);
    v(c.SomenteLeitura);
    v(c.Obrigatorio);
    v(c.Visivel);
    v(c.TabelaLookup);
    v(c.RetornoCampoLookup);
    v(c.SequenciaPesquisa);
    v(c.LookupRecebeAtualizacao);
    v(c.referencia1);
    v(c.referencia2);
    v(c.hint);
    v(c.Precisao_decimal);
    v.Lista(c.CamposLookup);
    v(c.NaoSincronizar);
    v(c.CampoDescritivo);
    v(c.BloquearDuplicacao);
    v(c.DisplayAbreviado);
}

void Membros(auto& v, De<TSTabela> auto& t)
{
    v(t.NomeTabela);
    v(t.Versao);
    v(t.PesquisaAvancada);
    v(t.TabelaPai);
    v(t.Descricao);
    v.Lista(t.Campos);
    v(t.IndicePrimario);
    v.Lista(t.RelacionamentoTabelaPai);
    v(t.Sincronizar);
    v(t.CampoConfigSincronismo);
    v(t.PermiteAgendamento);
    v(t.COD_MODULO);
    v(t.Descricao_Tabela);
}

// A str is a u32 byte count and UTF-8, an integer an i32, a Boolean one byte, an array a
// u32 count and its elements: the fewest bytes an element can take is its members at
// their shortest with every array empty.
struct Medidor
{
    qsizetype bytes = 0;
    void operator()(const QString&) { bytes += 4; }
    void operator()(int) { bytes += 4; }
    void operator()(bool) { bytes += 1; }
    template <class T>
    void Lista(const std::vector<T>&) { bytes += 4; }
};

template <class T>
qsizetype TamanhoMinimo()
{
    static const qsizetype minimo = [] {
        Medidor m;
        const T vazio{};
        Membros(m, vazio);
        return m.bytes;
    }();
    return minimo;
}

class Escritor
{
public:
    void U8(quint8 v) { dados_.append(static_cast<char>(v)); }
    void U16(quint16 v)
    {
        U8(static_cast<quint8>(v));
        U8(static_cast<quint8>(v >> 8));
    }
    void U32(quint32 v)
    {
        for (int i = 0; i < 4; ++i)
            U8(static_cast<quint8>(v >> (8 * i)));
    }
    void Str(const QString& s)
    {
        const QByteArray u = s.toUtf8();
        U32(static_cast<quint32>(u.size()));
        dados_.append(u);
    }
    QByteArray& Dados() { return dados_; }

    void operator()(const QString& s) { Str(s); }
    void operator()(int v) { U32(static_cast<quint32>(static_cast<qint32>(v))); }
    void operator()(bool v) { U8(v ? 1 : 0); }
    template <class T>
    void Lista(const std::vector<T>& itens)
    {
        U32(static_cast<quint32>(itens.size()));
        for (const T& item : itens)
            Membros(*this, item);
    }

private:
    QByteArray dados_;
};

// Every read checks the bytes left; the first failure sticks and later reads give zeros.
class Leitor
{
public:
    Leitor(const char* p, qsizetype n) : p_(p), fim_(p + n) {}

    bool Ok() const { return ok_; }
    bool NoFim() const { return p_ == fim_; }
    qsizetype Restantes() const { return fim_ - p_; }

    quint8 U8()
    {
        if (!Tem(1))
            return 0;
        return static_cast<quint8>(*p_++);
    }
    quint32 U32()
    {
        if (!Tem(4))
            return 0;
        quint32 v = 0;
        for (int i = 0; i < 4; ++i)
            v |= static_cast<quint32>(static_cast<quint8>(p_[i])) << (8 * i);
        p_ += 4;
        return v;
    }
    QString Str()
    {
        const quint32 n = U32();
        if (!Tem(n))
            return QString();
        QString s = QString::fromUtf8(p_, static_cast<qsizetype>(n));
        p_ += n;
        return s;
    }

    void operator()(QString& s) { s = Str(); }
    void operator()(int& v) { v = static_cast<qint32>(U32()); }
    void operator()(bool& v)
    {
        const quint8 b = U8();
        if (b > 1)
            ok_ = false;
        v = b == 1;
    }
    // A count is refused when its elements could not fit in what is left, before allocating.
    template <class T>
    void Lista(std::vector<T>& itens)
    {
        const quint32 n = U32();
        if (ok_ && static_cast<qint64>(n) * TamanhoMinimo<T>() > Restantes())
            ok_ = false;
        itens.resize(ok_ ? n : 0);
        for (T& item : itens) {
            Membros(*this, item);
            if (!ok_)
                return;
        }
    }

private:
    bool Tem(qint64 n)
    {
        if (!ok_ || n > Restantes()) {
            ok_ = false;
            return false;
        }
        return true;
    }

    const char* p_;
    const char* fim_;
    bool ok_ = true;
};

quint32 Crc(const char* p, qsizetype n)
{
    uLong crc = crc32(0L, Z_NULL, 0);
    return static_cast<quint32>(crc32(crc, reinterpret_cast<const Bytef*>(p), static_cast<uInt>(n)));
}

} // namespace

QByteArray SerializaDicionario(const QString& Identidade, const QString& Versao, const TArrayOfTabela& Tabelas)
{
    Escritor corpo;
    corpo.Str(Identidade);
    corpo.Str(Versao);
    corpo.Lista(Tabelas);
    const QByteArray& payload = corpo.Dados();

    Escritor arquivo;
    arquivo.Dados().append(Magia, sizeof(Magia));
    arquivo.U16(Formato);
    arquivo.U32(static_cast<quint32>(payload.size()));
    arquivo.Dados().append(payload);
    arquivo.U32(Crc(payload.constData(), payload.size()));
    return arquivo.Dados();
}

bool DesserializaDicionario(const QByteArray& Dados, const QString& Identidade, const QString& Versao,
                            TArrayOfTabela& Tabelas)
{
    if (Dados.size() < Cabecalho + 4 || std::memcmp(Dados.constData(), Magia, sizeof(Magia)) != 0)
        return false;
    Leitor cab(Dados.constData() + sizeof(Magia), Cabecalho - static_cast<qsizetype>(sizeof(Magia)));
    const quint8 formatoBaixo = cab.U8(); // two reads: the operands of | are not sequenced
    const quint16 formato = static_cast<quint16>(formatoBaixo | (cab.U8() << 8));
    const quint32 tamanho = cab.U32();
    if (formato != Formato || static_cast<qint64>(tamanho) != Dados.size() - Cabecalho - 4)
        return false;
    const char* payload = Dados.constData() + Cabecalho;
    Leitor fimCrc(payload + tamanho, 4);
    if (fimCrc.U32() != Crc(payload, tamanho))
        return false;

    Leitor l(payload, tamanho);
    if (l.Str() != Identidade || !l.Ok() || l.Str() != Versao || !l.Ok())
        return false;
    TArrayOfTabela lidas;
    l.Lista(lidas);
    if (!l.Ok() || !l.NoFim())
        return false;
    Tabelas = std::move(lidas);
    return true;
}
