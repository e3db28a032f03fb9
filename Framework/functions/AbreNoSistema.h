// Opening a file or an address with the program the desktop has for it.
#pragma once
#include <QString>

// Each opens it with the desktop's program for it; when none opens it the user is told so in
// a message naming it, and the answer is false.
bool AbreArquivoNoSistema(const QString& Arquivo);
bool AbreEnderecoNoSistema(const QString& Endereco);
