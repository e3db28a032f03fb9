// Validation routines for what users type.
#pragma once
#include <QString>

// Validation of what users type: dates and times, Brazilian tax and registration
// numbers, postal codes, state codes and fiscal table codes. Every routine answers
// True or False; malformed input is False, never an error.

bool VDATA(const QString& Texto);
bool VANO(const QString& Texto);      // a date in the current year
bool VMES(const QString& Texto);      // a date in the current month (of any year)
bool VMES_ANO1(const QString& Texto); // a date in the current month and year
bool VMES_ANO2(const QString& Texto); // month and two-digit year
bool VH24(const QString& Texto);
bool VHM24(const QString& Texto);
bool VHMS24(const QString& Texto);
bool VNULO(const QString& Texto);
bool VESTADO(const QString& Texto);
bool VCGC(const QString& Texto);
bool VCPF(const QString& Texto);
bool VPIS(const QString& Texto);
bool VerificaCPF_CNPJ(const QString& Texto);
bool VerificaCEP(const QString& CEP, const QString& UF);
bool VerificaUF(const QString& Texto);
bool VerificaCFOP(int CFOP);
bool VerificaCFOPRetorno(const QString& Texto);
bool VerificaCST(const QString& Texto);
bool VerificaCSO(const QString& Texto);
bool VerificaCST_IPI(bool Saida, const QString& Texto);
bool VerificaSitTributaria(const QString& Texto);

// State registration through the outside validation library, loaded only from the
// absolute path of the setting ZEQ_INSCE_LIB (default: libDllInscE32.so beside the
// program) and released after each call. Raises "DllInscE32 não carregada" when it
// cannot be loaded and "Entrypoint Download não encontrado na Dll" without its entry.
bool VerificaIE(const QString& IE, const QString& UF, bool Avisar);
QString CaminhoBibliotecaIE();
