// The backup screen's log: each verbose line of the database tool in the
// program's Portuguese, or nothing for the inner steps.
#include "admin/service_log.h"
#include <gtest/gtest.h>

using namespace zem;

TEST(ServiceLog, EachToolLineBecomesAPortugueseLineOrNothing) {
    const struct {
        const char *tool, *shown;
    } cases[] = {
        {"gbak:readied database /d/ZEMREG.GDB for backup",
         "Preparando o banco /d/ZEMREG.GDB para o backup"},
        {"gbak:creating file /b/ZEMREG_20240531.GDK", "Criando o arquivo /b/ZEMREG_20240531.GDK"},
        {"gbak:    writing data for table S_PRD", "Copiando a tabela S_PRD"},
        {"gbak:1234567 records written", "   1.234.567 registro(s) copiado(s)"},
        {"gbak:closing file, committing, and finishing. 1024 bytes written",
         "Arquivo de backup fechado: 1.024 bytes gravados"},
        {"gbak:opened file /b/x.GDK", "Lendo o arquivo de backup /b/x.GDK"},
        {"gbak:created database /d/ZEMREG.GDB, page_size 4096 bytes", "Banco /d/ZEMREG.GDB criado"},
        {"gbak:restoring data for table S_PRD", "Restaurando a tabela S_PRD"},
        {"gbak:   12 records restored", "   12 registro(s) restaurado(s)"},
        {"gbak:creating indexes", "Criando os índices"},
        {"gbak:finishing, closing, and going home", "Restauração terminada"},
        // The service's own output, without the tool's prefix.
        {"    writing data for table S_CTR", "Copiando a tabela S_CTR"},
        // A failure keeps the server's words.
        {"gbak: ERROR:I/O error during \"open\" operation",
         "Erro informado pelo servidor: ERROR:I/O error during \"open\" operation"},
        // Inner steps say nothing to the user.
        {"gbak:writing domains", ""},
        {"gbak:    writing column PRD_UID", ""},
        {"gbak:    restoring privilege for user SYSDBA", ""},
        {"gbak:transportable backup -- data in XDR format", ""},
        {"", ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(serviceLogLine(QString::fromUtf8(c.tool)), QString::fromUtf8(c.shown)) << c.tool;
}
