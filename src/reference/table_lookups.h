#pragma once
#include <QString>
#include <QStringView>

namespace zem {

class Session;

// Single lookups in the reference and control tables that the screens make
// directly, on the session's queries.

// NOME of the municipality (6-digit code: state, then municipality), or
// "Não Encontrado".  Uses the session's lookup query.
QString Nome_Municipio(Session &session, QStringView code);

// True when code list `table` of S_CDN holds `item`.  Uses the session's
// lookup query.
bool Existe_Codigo_Tabela(Session &session, QStringView table, QStringView item);

// monthAbbreviation of the current competence read from S_CTR on the session's
// general query; "???" when S_CTR has no row.
QString Mes_Abreviado_CMP(Session &session);

} // namespace zem
