/*
 * Builds a ProductionLine from the row the query stands at, looking each S_PRD column up by name,
 * so a select lacking a column leaves that field empty, or the quantity 0.
 */
#include "rules/production_line.h"

#include "platform/fb/query.h"

namespace zem {

ProductionLine ProductionLine::fromQuery(fb::Query &q) {
    // Looks the column up by name on each call, so the select's column order does not matter; an
    // index below 0 means the column is absent.
    auto text = [&q](const char *column) {
        const int col = q.fieldIndex(QString::fromLatin1(column));
        return col >= 0 ? q.text(col) : QString();
    };
    ProductionLine l;
    l.uid = text("PRD_UID");
    l.cmp = text("PRD_CMP");
    l.nhimed = text("PRD_NHIMED");
    l.cbo = text("PRD_CBO");
    l.flh = text("PRD_FLH");
    l.seq = text("PRD_SEQ");
    l.pa = text("PRD_PA");
    l.nhipac = text("PRD_NHIPAC");
    l.nmpac = text("PRD_NMPAC");
    l.dtnasc = text("PRD_DTNASC");
    l.sexo = text("PRD_SEXO");
    l.ibge = text("PRD_IBGE");
    l.dtaten = text("PRD_DTATEN");
    l.cid = text("PRD_CID");
    l.idade = text("PRD_IDADE");
    // The quantity is read as a number, not text, so it needs its own lookup; an absent column
    // gives 0.
    const int qt = q.fieldIndex(QStringLiteral("PRD_QT_P"));
    l.qtP = qt >= 0 ? q.toDouble(qt) : 0;
    l.caten = text("PRD_CATEN");
    l.naut = text("PRD_NAUT");
    l.org = text("PRD_ORG");
    l.mvm = text("PRD_MVM");
    l.flpa = text("PRD_FLPA");
    l.flcbo = text("PRD_FLCBO");
    l.flca = text("PRD_FLCA");
    l.flida = text("PRD_FLIDA");
    l.flqt = text("PRD_FLQT");
    l.fler = text("PRD_FLER");
    l.flmun = text("PRD_FLMUN");
    l.flcid = text("PRD_FLCID");
    l.raca = text("PRD_RACA");
    l.etnia = text("PRD_ETNIA");
    return l;
}

} // namespace zem
