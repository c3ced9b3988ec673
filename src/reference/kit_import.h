#pragma once
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <functional>

namespace zem {

class Session;
class TabelaDBF;

// Texts of the kit import shared by the screen and the batch tool.
namespace kit_import_text {
QString done(); // "Importação Concluida!"
} // namespace kit_import_text

// Where a kit import stands, as the screen's labels and gauges and the
// batch tool's progress line show it.
struct KitProgress {
    QString tabela;               // name of the table being imported
    QString chave;                // key of the last record written
    quint32 registrosArquivo = 0; // records of the current file
    quint32 lidosArquivo = 0;     // ... read so far
    quint64 totalKit = 0;         // records of the whole kit
    quint64 lidosKit = 0;         // ... read so far
};

// Loads the monthly table kit (six DBF files of one folder) into the
// reference tables S_PA, S_PACBO, S_CDN, S_PACID, CADMUN and S_CID.
//
// S_PA is replaced by the kit's procedures of the kit competence (the
// largest PA_CMP of S_PA.DBF); the other tables are refreshed by
// mark-and-sweep: each kit record is inserted, or updated in place with its
// mark AUX cleared to " ", and the rows the kit did not confirm are deleted.
//
// The whole import is one transaction, committed once at the end.  Any
// failure (a damaged file, a database error) rolls it back, so the tables
// keep the previous kit; work that other screens had left pending in the
// session's transaction is committed before the import starts, so the
// rollback never takes it along.
class ImportaKit {
  public:
    enum class Estado { Concluida, SemCompetencia, ArquivoFaltando, Falhou };
    struct Resultado {
        Estado estado = Estado::Falhou;
        QString mensagem;       // the text to show; empty when done
        QString competenciaKit; // AAAAMM of the procedures loaded
    };

    using Progresso = std::function<void(const KitProgress &)>;
    using VersaoKit = std::function<void(const QString &)>;

    explicit ImportaKit(Session &session);

    // Called at the start of every file, every `passo` records and at the
    // end of every file (and once more when the whole kit is done).
    void setProgresso(Progresso p, int passo = 500);
    // Called with the trimmed description of every record of code list
    // "55" (the kit version) as it is loaded.
    void setVersaoKit(VersaoKit v) { versaoKit_ = std::move(v); }

    // The kit files, in the order they are checked.
    static const QStringList &arquivosDoKit();
    // The current competence, S_CTR.CTR_MVM; "nao informado" when S_CTR has no row.
    static QString competenciaAtual(Session &session);
    static inline const char *kNaoInformado = "nao informado";
    // Path of a kit file in the folder, the name matched without regard to
    // case; empty when there is none.
    static QString localizaArquivo(const QString &pasta, const QString &nome);
    // The message for the first kit file missing from the folder; empty when all are there.
    static QString arquivoFaltando(const QString &pasta);

    // Checks the competence and the files, then imports.  Never throws.
    Resultado executa(const QString &pasta, const QString &competenciaAtual);

    // Sum of the record counts of the six files.
    quint64 Ler_total_de_linhas_geral(const QString &pasta);

  private:
    struct Arquivo;

    void Importa_PA(const QString &pasta);
    void Importa_PACBO(const QString &pasta);
    void Importa_CDN(const QString &pasta);
    void Importa_PACID(const QString &pasta);
    void Importa_CADMUN(const QString &pasta);
    void Importa_CID(const QString &pasta);

    void varre(const char *tabela);

    // The common loop of one file: reads every record, advances the
    // gauges, and hands the record to `grava`, which writes it when it
    // passes the table's filter and returns its key for the key label.
    void percorre(const QString &pasta, const QString &arquivo, const QString &tabela,
                  const std::function<void(TabelaDBF &)> &preparaCampos,
                  const std::function<bool(TabelaDBF &, QString *chave)> &grava);
    void informa();

    Session &session_;
    Progresso progresso_;
    VersaoKit versaoKit_;
    int passo_ = 500;
    KitProgress estado_;
    QByteArray competenciaKit_;
    QString ultimaChave_;
};

} // namespace zem
