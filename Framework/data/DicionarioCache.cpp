#include "Framework/data/DicionarioCache.h"

#include <zlib.h>

#include <cstring>

namespace {

constexpr char Magia[] = {'Z', 'E', 'Q', 'T', 'S', 'G'};
constexpr quint16 Formato = 1;
constexpr qsizetype Cabecalho = sizeof(Magia) + 2 + 4;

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
    void I32(qint32 v) { U32(static_cast<quint32>(v)); }
    void Bool(bool v) { U8(v ? 1 : 0); }
    void Str(const QString& s)
    {
        const QByteArray u = s.toUtf8();
        U32(static_cast<quint32>(u.size()));
        dados_.append(u);
    }
    void Contagem(std::size_t n) { U32(static_cast<quint32>(n)); }
    QByteArray& Dados() { return dados_; }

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
    qint32 I32() { return static_cast<qint32>(U32()); }
    bool Bool()
    {
        const quint8 v = U8();
        if (v > 1)
            ok_ = false;
        return v == 1;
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
    // An element count, refused when the elements could not fit in what is left.
    std::size_t Contagem(qsizetype tamanhoMinimo)
    {
        const quint32 n = U32();
        if (ok_ && static_cast<qint64>(n) * tamanhoMinimo > Restantes())
            ok_ = false;
        return ok_ ? n : 0;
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

// The fewest bytes an element can take, so a count can be checked before allocating.
constexpr qsizetype MinStr = 4;
constexpr qsizetype MinPar = 2 * MinStr;
constexpr qsizetype MinCampo = 13 * MinStr + 4 * 4 + 9 * 1 + 2 * 4;
constexpr qsizetype MinTabela = 6 * MinStr + 4 + 4 * 1 + 2 * 4;

void EscreveCampo(Escritor& e, const TSatrib& c)
{
    e.Str(c.Campo);
    e.Str(c.Descricao);
    e.Str(c.Tipo);
    e.I32(c.Tamanho);
    e.Bool(c.Chave);
    e.Str(c.Mascara);
    e.Bool(c.VisivelNaPesquisa);
    e.Str(c.TipoControle);
    e.Str(c.PropriedadeControle);
    e.Contagem(c.ValoresLista.size());
    for (const TSListaLookup& v : c.ValoresLista) {
        e.Str(v.Texto);
        e.Str(v.Valor);
    }
    e.I32(c.Incremento);
    e.Str(c.ValorPadrao);
    e.Bool(c.SomenteLeitura);
    e.Bool(c.Obrigatorio);
    e.Bool(c.Visivel);
    e.Str(c.TabelaLookup);
    e.Str(c.RetornoCampoLookup);
    e.I32(c.SequenciaPesquisa);
    e.Bool(c.LookupRecebeAtualizacao);
    e.Str(c.referencia1);
    e.Str(c.referencia2);
    e.Str(c.hint);
    e.I32(c.Precisao_decimal);
    e.Contagem(c.CamposLookup.size());
    for (const TSLookupSAtrib& l : c.CamposLookup) {
        e.Str(l.CampoPai);
        e.Str(l.CampoFilho);
    }
    e.Bool(c.NaoSincronizar);
    e.Bool(c.CampoDescritivo);
    e.Bool(c.BloquearDuplicacao);
    e.Str(c.DisplayAbreviado);
}

void LeCampo(Leitor& l, TSatrib& c)
{
    c.Campo = l.Str();
    c.Descricao = l.Str();
    c.Tipo = l.Str();
    c.Tamanho = l.I32();
    c.Chave = l.Bool();
    c.Mascara = l.Str();
    c.VisivelNaPesquisa = l.Bool();
    c.TipoControle = l.Str();
    c.PropriedadeControle = l.Str();
    c.ValoresLista.resize(l.Contagem(MinPar));
    for (TSListaLookup& v : c.ValoresLista) {
        v.Texto = l.Str();
        v.Valor = l.Str();
    }
    c.Incremento = l.I32();
    c.ValorPadrao = l.Str();
    c.SomenteLeitura = l.Bool();
    c.Obrigatorio = l.Bool();
    c.Visivel = l.Bool();
    c.TabelaLookup = l.Str();
    c.RetornoCampoLookup = l.Str();
    c.SequenciaPesquisa = l.I32();
    c.LookupRecebeAtualizacao = l.Bool();
    c.referencia1 = l.Str();
    c.referencia2 = l.Str();
    c.hint = l.Str();
    c.Precisao_decimal = l.I32();
    c.CamposLookup.resize(l.Contagem(MinPar));
    for (TSLookupSAtrib& p : c.CamposLookup) {
        p.CampoPai = l.Str();
        p.CampoFilho = l.Str();
    }
    c.NaoSincronizar = l.Bool();
    c.CampoDescritivo = l.Bool();
    c.BloquearDuplicacao = l.Bool();
    c.DisplayAbreviado = l.Str();
}

void EscreveTabela(Escritor& e, const TSTabela& t)
{
    e.Str(t.NomeTabela);
    e.I32(t.Versao);
    e.Bool(t.PesquisaAvancada);
    e.Str(t.TabelaPai);
    e.Bool(t.Descricao);
    e.Contagem(t.Campos.size());
    for (const TSatrib& c : t.Campos)
        EscreveCampo(e, c);
    e.Str(t.IndicePrimario);
    e.Contagem(t.RelacionamentoTabelaPai.size());
    for (const TSRelacionaTabelaPai& r : t.RelacionamentoTabelaPai) {
        e.Str(r.CampoPai);
        e.Str(r.CampoFilho);
    }
    e.Bool(t.Sincronizar);
    e.Str(t.CampoConfigSincronismo);
    e.Bool(t.PermiteAgendamento);
    e.Str(t.COD_MODULO);
    e.Str(t.Descricao_Tabela);
}

void LeTabela(Leitor& l, TSTabela& t)
{
    t.NomeTabela = l.Str();
    t.Versao = l.I32();
    t.PesquisaAvancada = l.Bool();
    t.TabelaPai = l.Str();
    t.Descricao = l.Bool();
    t.Campos.resize(l.Contagem(MinCampo));
    for (TSatrib& c : t.Campos) {
        LeCampo(l, c);
        if (!l.Ok())
            return;
    }
    t.IndicePrimario = l.Str();
    t.RelacionamentoTabelaPai.resize(l.Contagem(MinPar));
    for (TSRelacionaTabelaPai& r : t.RelacionamentoTabelaPai) {
        r.CampoPai = l.Str();
        r.CampoFilho = l.Str();
    }
    t.Sincronizar = l.Bool();
    t.CampoConfigSincronismo = l.Str();
    t.PermiteAgendamento = l.Bool();
    t.COD_MODULO = l.Str();
    t.Descricao_Tabela = l.Str();
}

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
    corpo.Contagem(Tabelas.size());
    for (const TSTabela& t : Tabelas)
        EscreveTabela(corpo, t);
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
    const quint16 formato = static_cast<quint16>(cab.U8() | (cab.U8() << 8));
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
    TArrayOfTabela lidas(l.Contagem(MinTabela));
    for (TSTabela& t : lidas) {
        LeTabela(l, t);
        if (!l.Ok())
            return false;
    }
    if (!l.Ok() || !l.NoFim())
        return false;
    Tabelas = std::move(lidas);
    return true;
}
