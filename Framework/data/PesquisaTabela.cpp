// The process-wide registration of the search screens a table can open.
#include "Framework/data/PesquisaTabela.h"

TTelasPesquisa& TelasPesquisa()
{
    static TTelasPesquisa telas;
    return telas;
}
