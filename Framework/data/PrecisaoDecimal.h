// The current company's decimal places and masks, read from TCFG_SER.
#pragma once
#include <QString>

class TQORConnection;

// The current company's decimal places and display masks (class-wide state).
class TPrecisaoDecimal
{
public:
    TPrecisaoDecimal() = delete;

    static inline int CasasValor = 0;          // at least 4
    static inline int CasasQuantidade = 0;
    static inline int CasasPercentual = 0;
    static inline int CasasFatorConversao = 0;
    static inline int CasasDecimal4 = 0;       // always 4 once loaded
    static inline QString MascaraValor;
    static inline QString MascaraQuantidade;
    static inline QString MascaraPercentual;
    static inline QString MascaraFatorConversao;
    static inline QString MascaraDecimal4;

    // Loads the counts and masks of one company from TCFG_SER (a company without a row
    // reads zeros).
    static void AjustaCasasDecimais(TQORConnection* pConnetion, int pCodEmpresa);
    // "#,##0." followed by the places, limited to 2..15.
    static QString RetornaMascaraCasasDecimais(int xNumCasasDecimais);
};
