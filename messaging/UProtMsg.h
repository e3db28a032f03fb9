// The router protocol's records and texts: TProtMsg (14 fields joined by "|", the body last
// and unescaped), TProClienteDescricao, identifiers, the router "del" and the dataset transport.
#pragma once
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Exception.h"

#include <QByteArray>
#include <QIODevice>
#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <memory>
#include <optional>

class TDataSet;
class TMemTable;

enum TComunicationType : int { ctApenasPontoAPonto, ctParaTodos, ctMaiorDisponibilidade };
enum TLogType : int { ltInfo, ltError, ltStatus, ltWarning };

QString ComunicationTypeName(TComunicationType value);

// One message of the router protocol; its text is the 14 fields joined by "|".
struct TProtMsg
{
    QString Versao;
    QString ID;
    QString IDOrigem;
    QString IDDestino;
    QString Controle;
    bool ConfirmacaoEntrega = false;
    QString Tipo;
    QString Acao;
    QString Parametro1;
    QString Parametro2;
    QString Parametro3;
    QString Parametro4;
    QString Parametro5;
    QString Mensagem;

    // Resets the record: Versao "1", a fresh ID, everything else empty or false.
    void Create();
    static TProtMsg New();

    QString ToText() const;
    // The text as UTF-8, as it goes on the wire, encoded straight into one buffer (whose
    // capacity is kept when it is reused).
    void ToUtf8(QByteArray& out) const;
    void FromText(const QString& pMensagem);
    // The same, taking the text's storage over for the body instead of copying it.
    void FromText(QString&& pMensagem);
};

// A client as the router knows it, and one entry of the route table.
struct TProClienteDescricao
{
    QString Grupo;
    QString SubGrupo;
    QString Nome;
    QString NomeInstancia;
    QString ID;
    QString Versao;
    QString Descricao;
    QString Propriedades;
    QString Dominio;
    QString Metodos;
    QString Eventos;
    QString RouterID;
    qint32 Disponibilidade = 0;
    TDateTime DtUltimaMsg = 0;
    TComunicationType TipoComunicacao = ctApenasPontoAPonto;
    bool ConhecerRotaAoReceberMensagem = false;
    bool NomeDeInstanciaUnica = false;

    void Create();
    QString ToText() const;
    void FromText(const QString& pMensagem);
};

// One incoming chunked message being assembled.
struct TProClienteArquivo
{
    QString ID;
    QByteArray Bytes;
};

QString NovoCodigoID();
QString CodigoIDDeData(TDateTime pData);
QString MontarMsgDelRouter(const QString& pClientID, const QString& pDescricao);

// A whole table inside a message body; the format is described in DatasetTransport.md.
class TZEQFDTransport
{
public:
    static QString ConvertToString(TDataSet* ADataSet);
    // Replaces the rows of ADataSet (emptied first when open; created from the text's
    // columns when closed). Raises Exception on malformed text, leaving ADataSet untouched.
    static void ConvertFromString(TMemTable* ADataSet, const QString& AString);
};

class TZEQJSon
{
public:
    static QString StreamToString(QIODevice* pStream);
    static std::unique_ptr<QIODevice> StringToStream(const QString& pString);
    // No object when the text does not parse; Exception when it parses to something else.
    static std::optional<QJsonObject> StringToJSonObject(const QString& pJsonString);
    static QString JSonObjectToString(const QJsonObject& pJSonObject);
    static std::optional<QJsonArray> StringToJSonArray(const QString& pJSonString);
    static QString JSonArrayToString(const QJsonArray& pJSonArray);
    static QJsonArray FileToJSonFile(const QString& pFileName);
    static void JSonFileToFile(const QJsonArray& pJSonFile, const QString& pDestDir, const QString& pFileName);
};
