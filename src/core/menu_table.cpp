/*
 * Holds the main window's menu as one static table and looks entries up by name. Parents come
 * before their children, and each child names a top-level entry, which is the one level canReach
 * checks. The access-right pass starts from the enabled and visible defaults here and applies
 * rights by matching these names.
 */
#include "menu_table.h"

namespace zem {

const std::vector<MenuEntry> &menuTable() {
    constexpr AfterAction none = AfterAction::None;
    // Built once on first call and never changed, so pointers into it stay valid for the program's
    // life. Names join module and routine codes as the access rights do, so OPEBKP is module OPE
    // plus routine BKP. OPE, REL and HLPCONTAB start hidden, so their children stay unreachable
    // until a right shows the parent. OPEPER alone has tag 1, so TUDO does not open it.
    static const std::vector<MenuEntry> table = {
        {"PRD", nullptr, "ZEM", false, true, 0, "", none},
        {"PRDCON", "PRD", "Produção Consolidada", false, true, 0, "", none},
        {"PRDIND", "PRD", "Produção Individualizada", false, true, 0, "", none},
        {"REL", nullptr, "Relatórios", false, false, 0, "", none},
        {"RELCON", "REL", "Produção Consolidada", false, true, 0, "", none},
        {"RELIND", "REL", "Produção Individual", false, true, 0, "", none},
        {"EXP", nullptr, "Exportação", false, true, 0, "", none},
        {"EXPTUK", "EXP", "Exportação ZEM-ZEI para o TUK/KEP", false, true, 0, "", none},
        {"IMP", nullptr, "Importação", false, true, 0, "", none},
        {"IMPREM", "IMP", "Importação de Remessa ZEM/ZEI", false, true, 0, "", none},
        {"IMPDUP", "IMP", "Produção Duplicada ZEM/ZEI", false, true, 0, "", none},
        {"OPE", nullptr, "Operação", true, false, 0, "", none},
        {"OPEBKP", "OPE", "BACKUP/RESTAURAÇÃO DA BASE", false, true, 0,
         "Backup e Restore da Base de Dados. Pode ser feito a qualquer momento",
         AfterAction::RefreshAndUpgrade},
        {"OPETUK", "OPE", "IMPORTAR TABELAS NACIONAIS DO KIT ZEM", false, false, 0,
         "Importa as tabelas do TUK que estão no Kit mensal do sistema TUKKEP", none},
        {"OPECMP", "OPE", "ALTERAR COMPETÊNCIA", false, false, 0,
         "Passa o mês de trabalho para a competência seguinte", AfterAction::RefreshLabels},
        {"OPECON", "OPE", "CONSISTÊNCIA", false, true, 0, "", none},
        {"OPEPER", "OPE", "PERFIL DO USUÁRIO", false, false, 1,
         "O usuário define as caracteristicas do local onde o sistema está instalado", none},
        {"OPEUSU", "OPE", "USUÁRIOS", false, false, 0,
         "O usuário cadastra os operadores do sistema, cada um com seu nível de acesso", none},
        {"OPESEN", "OPE", "ALTERAR SENHA", false, false, 0,
         "O usuário tem a possibilidade de alterar sua senha de acesso ao sistema", none},
        {"OPEGES", "OPE", "GESTOR", false, true, 0, "", none},
        {"OPEBCO", "OPE", "BANCO DE DADOS", false, true, 0, "", AfterAction::Reconnect},
        {"SobreoSistema1", "OPE", "SOBRE", true, false, 0, "", none},
        {"LEIAME1", "OPE", "LEIA-ME", true, true, 0, "", none},
        {"HLPCONTAB", nullptr, "Consultas", true, false, 0, "", none},
        {"ATUALIZAODATABELADESCRITIVA1", "HLPCONTAB", "PROCEDIMENTO", true, true, 0, "", none},
        {"ATIVIDADEAMBULATORIAL1", "HLPCONTAB", "CBO", true, true, 0, "", none},
        {"MUNICIPIOS2", "HLPCONTAB", "MUNICIPIOS", true, true, 0, "", none},
        {"COMPLEXIDADE1", "HLPCONTAB", "COMPLEXIDADE", true, true, 0, "", none},
        {"TIPODEFINANCIAMENTO1", "HLPCONTAB", "TIPO DE FINANCIAMENTO", true, true, 0, "", none},
        {"CID1", "HLPCONTAB", "CID", true, true, 0, "", none},
        {"Sair", nullptr, "&Sair", true, true, 0, "", AfterAction::CloseMainWindow},
    };
    return table;
}

// A linear, case-sensitive search that returns the first entry with that exact name, or nullptr
// for an unknown one.
const MenuEntry *findMenuEntry(const QString &name) {
    for (const MenuEntry &e : menuTable())
        if (name == QString::fromLatin1(e.name))
            return &e;
    return nullptr;
}

} // namespace zem
