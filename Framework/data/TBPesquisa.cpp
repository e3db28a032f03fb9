// TTB: the search entries (search component, general and advanced search screens).
#include "Framework/data/TB.h"

bool TTB::Pesquisa(const QString& NomePesquisa, int cod_empresa) { (void)NomePesquisa; (void)cod_empresa; return false; }
bool TTB::Pesquisa3(const QString& campo, const QString& chave1, const QString& chave2, const QString& indice) { (void)campo; (void)chave1; (void)chave2; (void)indice; return false; }
bool TTB::PossuiPesquisaAvancada(const QString& pNomeTabela) { (void)pNomeTabela; return false; }
bool TTB::PesquisaAvancada(const QString& pNomeVisao) { (void)pNomeVisao; return false; }
void TTB::ApagaArquivos(const QString& Masc) { (void)Masc; }
bool TTB::Procura(const QString& campo) { (void)campo; return false; }
double TTB::SomaCampo(const QString& Campo) { (void)Campo; return 0; }
