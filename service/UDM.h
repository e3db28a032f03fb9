// The watchdog module, its status and its ini file.
#pragma once
#include "messaging/BrokerEntry.h"
#include "messaging/UProtMsg.h"
#include "platform/mqtt/MQTTClient.h"
#include "platform/os/Processes.h"
#include "platform/rtl/Component.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/IniFiles.h"
#include "platform/ui/Colors.h"
#include "service/WardexSettings.h"

#include <QObject>
#include <atomic>
#include <memory>

class QTimer;
class TClientProtocol;

// The watchdog's state as its window shows it; ssConectado means started, whatever the
// connection does.
enum TStatusServico { ssIndefinido, ssServicoParado, ssConectando, ssConectado };

QString StatusServicoToString(TStatusServico status); // "ssIndefinido", ...

// What the module connects with, read from its ini file and its settings.
struct TConfiguracaoWardex
{
    QString Endereco;     // "ENDERECO" as read, empty when missing
    QString Chave;        // "CHAVE"
    TBrokerEntry Broker;  // host and port of Endereco, and the login (none without a password)
    QStringList Erros;    // why the module cannot start, one reason each (Portuguese)
    QStringList Avisos;   // what it starts with all the same
};

// The watchdog: every ping-timer tick restarts the connect server and the router when a
// ping went unanswered too long, and builds a fresh messaging client that connects and
// pings the connect server once a ping request is old enough. Owns the service's ini file
// (section "ZEQWARDEX": "ENDERECO", "CHAVE").
//
// Threads: the timer tick and the client handlers run on the main thread; IniciarModulo,
// PararModulo and Status may be called from any thread.
class Tdm : public QObject, public TComponent
{
    Q_OBJECT

public:
    // executable: the program's path; the ini file is that path with ".ini".
    Tdm(TComponent* AOwner, const QString& executable, const TWardexSettings& settings = TWardexSettings::FromEnvironment());
    ~Tdm() override;

    // Starts the watchdog; with a configuration it cannot work with, logs why instead and
    // returns false, leaving the module as it was.
    bool IniciarModulo();
    void PararModulo();
    void tmrPingTimer();

    // The handlers hooked to each client.
    void ClientStatusChanged(TMQTTConnectionStatus status);
    void ClientReciveMsg(const TProtMsg& pMsg);

    TStatusServico Status() const { return status_.load(); }
    TIniFile& IniFile() { return ini_; }
    // The values the module uses now: the ini's, read afresh.
    TConfiguracaoWardex Configuracao() const;
    QString Endereco() const;
    QString Chave() const;
    QTimer* tmrPing() const { return tmrPing_; }
    TClientProtocol* Client() const { return client_; }
    const TWardexSettings& Settings() const { return settings_; }
    QString Executable() const { return executable_; }

    // The ID of the last ping sent to the connect server; only its answer counts.
    QString PingId() const { return pingId_; }
    TDateTime PingRequest() const { return pingRequest_.load(); }
    TDateTime PingResponse() const { return pingResponse_.load(); }
    void SetPingTimes(TDateTime request, TDateTime response);

signals:
    void StatusChanged(); // queued to the main thread when set elsewhere

private:
    void SetStatus(TStatusServico status);
    void SetTimerEnabled(bool enabled);
    void ReiniciarServicos();
    void RecriarCliente();
    void EnviarPing();
    void Registrar(const QString& text, TColor color = clBlack) noexcept;
    // Logs "Motivo: " + why, unless it is the reason logged last (key, when given, tells
    // reasons apart instead of their text).
    void RegistrarMotivo(const QString& why, const QString& key = QString()) noexcept;
    void StartServiceTerminou(const TProcessResult& r) noexcept;
    void Executar(const QString& fileName, const QStringList& lines) noexcept;
    double MsDesde(TDateTime t) const;

    const QString executable_;
    const TWardexSettings settings_;
    TIniFile ini_;
    QTimer* tmrPing_ = nullptr;
    TClientProtocol* client_ = nullptr;
    std::atomic<TStatusServico> status_{ssIndefinido};
    std::atomic<TDateTime> pingRequest_{0};
    std::atomic<TDateTime> pingResponse_{0};
    QString pingId_; // main thread only
    QString ultimoMotivo_; // main thread only
    TDateTime clienteCriado_ = 0;
    TBrokerEntry broker_; // the current client's
};

// The executable's path with its extension (none on Linux, as a rule) replaced by ext.
QString ChangeFileExt(const QString& path, const QString& ext);
