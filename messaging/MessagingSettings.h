// Settings of the messaging client read from outside the code: broker hosts, credentials,
// port and the bounds on what a sender can make the client hold.
#pragma once
#include "messaging/BrokerEntry.h"

#include <QList>
#include <QString>
#include <QStringList>

// Settings of the messaging client that do not belong in code: the external broker
// hosts with their two credential pairs, and the broker port. Read from the environment
// or from "ZEQMensageria.ini" beside the executable (section "MENSAGERIA"); empty by
// default. Credentials are never logged.
//
//   environment                     ini key            meaning
//   ZEQ_MQTT_PORT                   PORTA              broker port (default 1883)
//   ZEQ_MQTT_EXTERNAL_HOSTS         HOSTS_EXTERNOS     up to three hosts, separated by ";" or ","
//   ZEQ_MQTT_EXTERNAL_USER          USUARIO_EXTERNO    first credential pair
//   ZEQ_MQTT_EXTERNAL_PASSWORD      SENHA_EXTERNA
//   ZEQ_MQTT_EXTERNAL_CREDENTIAL2   CREDENCIAL2        second pair: user name and password alike
//   ZEQ_MSG_MAX_ASSEMBLIES          MAX_MONTAGENS      unfinished incoming texts held at once
//   ZEQ_MSG_MAX_ASSEMBLY_BYTES      MAX_BYTES_MONTAGENS   their bytes together
//   ZEQ_MSG_MAX_RECEIVE_QUEUE_BYTES MAX_BYTES_RECEBIMENTO received payloads waiting for the main thread
//
// The bounds keep a sender from filling memory; their defaults carry a 100 MB text.
struct TMessagingSettings
{
    quint16 BrokerPort = 1883;
    QStringList ExternalHosts;
    QString ExternalUser;
    QString ExternalPassword;
    QString ExternalCredential2;
    int MaxAssemblies = 1000;
    qint64 MaxAssemblyBytes = qint64(256) << 20;
    qint64 MaxReceiveQueueBytes = qint64(32) << 20;

    // Settings given but refused (a port out of range), each with its reason; the default
    // stands in for each of them.
    QStringList Erros;

    static TMessagingSettings Load();

    // An entry for each external host with the first or second pair.
    QList<TBrokerEntry> ExternalEntries(bool secondPair) const;
};
