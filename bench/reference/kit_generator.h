#pragma once
#include <QString>

namespace zem {
class Session;
}

namespace zem::bench {

// Sizes of a generated kit; full() is the size of a real monthly kit.
struct KitSize {
    int procedures = 5000; // per competence, two competences
    int codeListRows = 4000;
    int pacid = 150000; // two thirds of the kit competence, the rest older
    int pacbo = 400000; // likewise
    int cids = 14000;
    int municipalities = 5570;

    static KitSize full() { return {}; }
    KitSize scaled(double f) const;
    qint64 records() const {
        return 2LL * procedures + codeListRows + pacid + pacbo + cids + municipalities;
    }
};

inline const char *kKitCompetence = "202403";
inline const char *kOlderCompetence = "202402";

// Writes the six kit files into folder, records streamed to disk.  The
// content is the same for the same size (fixed seed); descriptions carry
// Latin-1 accents.
void generateKit(const QString &folder, const KitSize &size);

// A generated kit imported into a database: ok is false when the import
// failed (its message is then on stderr), and the seconds the generation and
// the import took.
struct ImportedKit {
    bool ok = false;
    double generateSeconds = 0;
    double importSeconds = 0;
    double seconds() const { return generateSeconds + importSeconds; }
};

// Generates a kit of the given size into a temporary folder and imports it
// into session for competence; the folder is removed afterwards.
ImportedKit importGeneratedKit(Session &session, const KitSize &size, const QString &competence);

// Codes of a generated kit that an individualised line of the kit competence
// passes without any flag: a procedure of the kit competence, an ICD-10 code
// that exists as a sub-category, is in the procedure's list and is not
// barred for the sex, a sex both allow, and a municipality of CADMUN.
struct AcceptedCodes {
    QString procedure; // nine digits, without the check digit
    QString cid;
    QString sex;
    QString municipality; // six digits
};

// The n-th (n >= 0) set; consecutive values spread over procedures, codes
// and municipalities.
AcceptedCodes acceptedCodes(int n, const KitSize &size);

} // namespace zem::bench
