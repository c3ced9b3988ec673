#include "menu_table.h"

namespace zem {

const std::vector<MenuEntry> &menuTable() {
    static const std::vector<MenuEntry> table = {
        {"PRD", nullptr, "ZEM", false, true, 0, ""},
        {"PRDCON", "PRD", "Produção Consolidada", false, true, 0, ""},
        {"PRDIND", "PRD", "Produção Individualizada", false, true, 0, ""},
        {"REL", nullptr, "Relatórios", false, false, 0, ""},
        {"RELCON", "REL", "Produção Consolidada", false, true, 0, ""},
        {"RELIND", "REL", "Produção Individual", false, true, 0, ""},
        {"EXP", nullptr, "Exportação", false, true, 0, ""},
        {"EXPTUK", "EXP", "Exportação ZEM-ZEI para o TUK/KEP", false, true, 0, ""},
        {"IMP", nullptr, "Importação", false, true, 0, ""},
        {"IMPREM", "IMP", "Importação de Remessa ZEM/ZEI", false, true, 0, ""},
        {"IMPDUP", "IMP", "Produção Duplicada ZEM/ZEI", false, true, 0, ""},
        {"OPE", nullptr, "Operação", true, false, 0, ""},
        {"OPEBKP", "OPE", "BACKUP/RESTAURAÇÃO DA BASE", false, true, 0,
         "Backup e Restore da Base de Dados. Pode ser feito a qualquer momento"},
        {"OPETUK", "OPE", "IMPORTAR TABELAS NACIONAIS DO KIT ZEM", false, false, 0,
         "Importa as tabelas do TUK que estão no Kit mensal do sistema TUKKEP"},
        {"OPECMP", "OPE", "ALTERAR COMPETÊNCIA", false, false, 0,
         "Passa o mês de trabalho para a competência seguinte"},
        {"OPECON", "OPE", "CONSISTÊNCIA", false, true, 0, ""},
        {"OPEPER", "OPE", "PERFIL DO USUÁRIO", false, false, 1,
         "O usuário define as caracteristicas do local onde o sistema está instalado"},
        {"OPEUSU", "OPE", "USUÁRIOS", false, false, 0,
         "O usuário cadastra os operadores do sistema, cada um com seu nível de acesso"},
        {"OPESEN", "OPE", "ALTERAR SENHA", false, false, 0,
         "O usuário tem a possibilidade de alterar sua senha de acesso ao sistema"},
        {"OPEGES", "OPE", "GESTOR", false, true, 0, ""},
        {"OPEBCO", "OPE", "BANCO DE DADOS", false, true, 0, ""},
        {"SobreoSistema1", "OPE", "SOBRE", true, false, 0, ""},
        {"LEIAME1", "OPE", "LEIA-ME", true, true, 0, ""},
        {"HLPCONTAB", nullptr, "Consultas", true, false, 0, ""},
        {"ATUALIZAODATABELADESCRITIVA1", "HLPCONTAB", "PROCEDIMENTO", true, true, 0, ""},
        {"ATIVIDADEAMBULATORIAL1", "HLPCONTAB", "CBO", true, true, 0, ""},
        {"MUNICIPIOS2", "HLPCONTAB", "MUNICIPIOS", true, true, 0, ""},
        {"COMPLEXIDADE1", "HLPCONTAB", "COMPLEXIDADE", true, true, 0, ""},
        {"TIPODEFINANCIAMENTO1", "HLPCONTAB", "TIPO DE FINANCIAMENTO", true, true, 0, ""},
        {"CID1", "HLPCONTAB", "CID", true, true, 0, ""},
        {"Sair", nullptr, "&Sair", true, true, 0, ""},
    };
    return table;
}

const MenuEntry *findMenuEntry(const QString &name) {
    for (const MenuEntry &e : menuTable())
        if (name == QString::fromLatin1(e.name))
            return &e;
    return nullptr;
}

} // namespace zem
