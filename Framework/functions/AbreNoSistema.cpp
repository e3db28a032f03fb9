// Opening with the desktop's program; a failure reaches the user, not only the console.
#include "Framework/functions/AbreNoSistema.h"

#include "Framework/functions/FuncoesMensagens.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QUrl>

bool AbreArquivoNoSistema(const QString& Arquivo)
{
    // A relative name is resolved against the current directory, so the message shows the full
    // path tried. fromLocalFile then keeps characters such as # as part of the name.
    const QString caminho = QDir::toNativeSeparators(QFileInfo(Arquivo).absoluteFilePath());
    if (QDesktopServices::openUrl(QUrl::fromLocalFile(caminho)))
        return true;
    MsgErro(QStringLiteral("Não foi possível abrir o arquivo %1: nenhum programa deste computador o abre.")
                .arg(caminho),
            QStringLiteral("Erro"));
    return false;
}

bool AbreEnderecoNoSistema(const QString& Endereco)
{
    const QUrl url(Endereco);
    // An empty or malformed address stops at the first tests, never reaches the desktop, and gets
    // the same message as one that no program opens.
    if (url.isValid() && !url.isEmpty() && QDesktopServices::openUrl(url))
        return true;
    MsgErro(QStringLiteral("Não foi possível abrir o endereço %1: nenhum programa deste computador o abre.")
                .arg(Endereco),
            QStringLiteral("Erro"));
    return false;
}
