// Lookup query parameters from the clock, the session globals, the record and its master.
#include "Framework/data/ParametrosLookup.h"

#include "Framework/functions/FuncoesGlobais.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/DataSource.h"
#include "platform/dataset/Query.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Exception.h"

// Tests the fixed names first, then MASTERSOURCE, and takes what is left as a field name, so a
// field called DATE can't be reached. Linha may be null as long as the parameters need just the
// clock or the session.
void PreencheParametrosLookup(TParams& Params, TDataSet* Linha)
{
    for (int i = 0; i < Params.Count(); ++i) {
        TParam& p = Params[i];
        const QString nome = p.Name().toUpper();
        if (nome == QLatin1String("NOW")) {
            p.SetAsDateTime(Now());
        } else if (nome == QLatin1String("DATE")) {
            p.SetAsDateTime(Date());
        } else if (nome == QLatin1String("COD_USUARIO")) {
            p.SetAsInteger(XCodUsuario);
        } else if (nome == QLatin1String("COD_EMPRESA")) {
            p.SetAsInteger(XCodEmpresaAtual);
        } else if (nome.contains(QLatin1String("MASTERSOURCE"))) {
            // A null Linha, or one that is not a TClientDataSet, has no master here and ends in
            // the exception below.
            auto* cds = dynamic_cast<TClientDataSet*>(Linha);
            TDataSource* mestre = cds ? cds->MasterSource() : nullptr;
            // The field name starts after "MASTERSOURCE" (12 characters) and one separator:
            // "MASTERSOURCE_CODIGO" gives "CODIGO".
            TField* f = mestre && mestre->DataSet() ? mestre->DataSet()->FindField(p.Name().mid(13)) : nullptr;
            if (!f)
                throw Exception(QString::fromUtf8("QORControle Query lookup MASTERFIELD NÃO DEFINIDO"));
            p.AssignField(f);
        } else {
            // Checked first, because FieldByName can't be called on a null record.
            if (!Linha)
                throw EDatabaseError(QStringLiteral("Field '%1' not found").arg(p.Name()));
            p.AssignField(Linha->FieldByName(p.Name()));
        }
    }
}
