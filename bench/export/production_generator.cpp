#include "production_generator.h"

#include "core/session.h"
#include "rules/text_helpers.h"
#include "rules/validators.h"

#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <unistd.h>

namespace zem::bench {

namespace {

QStringList column(Session &s, const QString &sql) {
    fb::Query q(s.db());
    q.setSql(sql);
    q.open();
    QStringList out;
    while (q.next())
        out << q.text(0).trimmed();
    q.close();
    return out;
}

} // namespace

ProductionGenerator::ProductionGenerator(Session &s, const QString &current, unsigned seed)
    : rng_(seed) {
    // Per procedure list, one usable ICD-10 code (a sub-category) for each
    // sex: "F" for female patients, "M" for male ones.
    QHash<QString, QString> cidFemale, cidMale;
    {
        fb::Query q(s.db());
        q.setSql(QStringLiteral("SELECT P.PACID_PA, P.PACID_CID, C.RESTRSEXO FROM S_PACID P JOIN "
                                "S_CID C ON C.CD_COD = P.PACID_CID "
                                "WHERE C.SUBCAT IS DISTINCT FROM 'N'"));
        q.open();
        while (q.next()) {
            const QString pa = q.text(0).trimmed(), cid = q.text(1).trimmed(),
                          restr = q.text(2).trimmed();
            if (restr != QLatin1String("1") && !cidFemale.contains(pa))
                cidFemale.insert(pa, cid);
            if (restr != QLatin1String("3") && !cidMale.contains(pa))
                cidMale.insert(pa, cid);
        }
        q.close();
    }
    // One occupation per procedure of its occupation list.
    QHash<QString, QString> cboOf;
    {
        fb::Query q(s.db());
        q.setSql(QStringLiteral("SELECT PACBO_PA, MIN(PACBO_CBO) FROM S_PACBO GROUP BY PACBO_PA"));
        q.open();
        while (q.next())
            cboOf.insert(q.text(0).trimmed(), q.text(1).trimmed());
        q.close();
    }
    fb::Query q(s.db());
    q.setSql(QStringLiteral("SELECT PA_ID, PA_SEXO, PA_QTDMAX FROM S_PA ORDER BY PA_ID"));
    q.open();
    while (q.next()) {
        const QString id = q.text(0).trimmed();
        procedures_.push_back({Digito_Procedimento(id), q.text(1).trimmed(), int(q.toDouble(2)),
                               cidFemale.value(id), cidMale.value(id), cboOf.value(id)});
    }
    q.close();
    occupations_ = column(s, QStringLiteral("SELECT CDN_IT FROM S_CDN WHERE CDN_TB = '50'"));
    municipalities_ = column(s, QStringLiteral("SELECT CODUF || CODMUNIC FROM CADMUN"));
    for (int back = 4; back >= 0; --back)
        competences_ << Soma_Meses_CMP(current, -back);
    for (int i = 0; i < 60; ++i)
        establishments_ << Digito_Modulo11(Zeros_Esquerda(200000 + i * 97, 6), 6,
                                           QStringLiteral("765432"));
    if (procedures_.empty() || occupations_.isEmpty() || municipalities_.isEmpty())
        throw std::runtime_error("the kit is not loaded");
}

QString ProductionGenerator::pick(const QStringList &list) {
    return list.at(int(rng_() % quint32(list.size())));
}

// A provisional number (first digit 8) whose weighted sum is a multiple of 11.
QString ProductionGenerator::patientNhi() {
    while (true) {
        QString n = QStringLiteral("8");
        int sum = 8 * 15;
        for (int pos = 2; pos <= 14; ++pos) {
            const int d = int(rng_() % 10);
            n += QChar(u'0' + d);
            sum += d * (16 - pos);
        }
        const int last = (11 - sum % 11) % 11;
        if (last < 10)
            return n + QChar(u'0' + last);
    }
}

ProductionLine ProductionGenerator::next() {
    // Lines come sheet by sheet: twenty lines, then the next sheet.
    const qint64 sheet = count_ / 20;
    const int seq = int(count_ % 20) + 1;
    const bool individualised = (sheet % 2) == 1;
    ++count_;

    ProductionLine l;
    l.org = individualised ? QStringLiteral("ZEI") : QStringLiteral("ZEM");
    l.uid = establishments_.at(int(sheet / 2 % establishments_.size()));
    l.cmp = competences_.at(int(sheet / 120 % competences_.size()));
    l.mvm = competences_.last();
    l.flh = Zeros_Esquerda(sheet / 2 / establishments_.size() % 999 + 1, 3);
    l.seq = Zeros_Esquerda(seq, 2);
    const Procedure &p = procedures_[rng_() % procedures_.size()];
    l.pa = p.code;
    l.qtP = 1 + (p.maxQuantity > 1 ? rng_() % quint32(p.maxQuantity) : 0);
    l.idade = Zeros_Esquerda(rng_() % 90, 3);
    if (individualised) {
        l.nhimed = QStringLiteral("1") + Zeros_Esquerda(sheet % 1000, 14);
        l.cbo = p.cbo.isEmpty() ? pick(occupations_) : p.cbo;
        l.nhipac = patientNhi();
        l.nmpac = QStringLiteral("PACIENTE DE TESTE %1").arg(count_);
        const int year = 1940 + int(rng_() % 70);
        l.dtnasc = Zeros_Esquerda(year, 4) + QStringLiteral("0615");
        l.sexo = p.sex == QLatin1String("A")
                     ? (rng_() % 2 ? QStringLiteral("F") : QStringLiteral("M"))
                     : p.sex;
        // A code of the list that suits the patient; failing that, the other sex.
        if (p.sex == QLatin1String("A") &&
            (l.sexo == QLatin1String("F") ? p.cidFemale : p.cidMale).isEmpty())
            l.sexo = l.sexo == QLatin1String("F") ? QStringLiteral("M") : QStringLiteral("F");
        l.ibge = pick(municipalities_);
        l.dtaten = l.cmp + QStringLiteral("10");
        l.cid = l.sexo == QLatin1String("F") ? p.cidFemale : p.cidMale;
        l.caten = QStringLiteral("01");
        l.naut = QString();
        l.raca = QStringLiteral("01");
    } else {
        l.cbo = QString();
    }
    // About one line in eight carries a fault.
    switch (rng_() % 32) {
    case 0:
        l.qtP = 0;
        break;
    case 1:
        l.pa = l.pa.left(9) + (l.pa.endsWith(u'1') ? QStringLiteral("2") : QStringLiteral("1"));
        break;
    case 2:
        if (individualised)
            l.nhipac = QStringLiteral("800000000000002");
        else
            l.qtP = 0;
        break;
    case 3:
        if (individualised)
            l.ibge = QStringLiteral("999999");
        else
            l.pa = QStringLiteral("9999999990");
        break;
    default:
        break;
    }
    return l;
}

double insertGenerated(Session &session, ProductionGenerator &gen, qint64 n) {
    fb::Query q(session.db());
    q.setSql(QStringLiteral("INSERT INTO S_PRD (PRD_ORG, PRD_UID, PRD_CMP, PRD_NHIMED, PRD_CBO, "
                            "PRD_FLH, PRD_SEQ, PRD_PA, "
                            "PRD_NHIPAC, PRD_NMPAC, PRD_DTNASC, PRD_SEXO, PRD_IBGE, PRD_DTATEN, "
                            "PRD_CID, PRD_IDADE, PRD_QT_P, "
                            "PRD_CATEN, PRD_NAUT, PRD_MVM, PRD_RACA) VALUES (:org, :uid, :cmp, "
                            ":nhimed, :cbo, :flh, :seq, :pa, "
                            ":nhipac, :nmpac, :dtnasc, :sexo, :ibge, :dtaten, :cid, :idade, :qtd, "
                            ":caten, :naut, :mvm, :raca)"));
    QElapsedTimer t;
    t.start();
    for (qint64 i = 0; i < n; ++i) {
        const ProductionLine l = gen.next();
        const QVariantList v{l.org, l.uid,    l.cmp,   l.nhimed, l.cbo,  l.flh,  l.seq,
                             l.pa,  l.nhipac, l.nmpac, l.dtnasc, l.sexo, l.ibge, l.dtaten,
                             l.cid, l.idade,  l.qtP,   l.caten,  l.naut, l.mvm,  l.raca};
        q.bindAll(v);
        q.exec();
    }
    session.commit();
    return t.elapsed() / 1000.0;
}

qint64 writeEveryRow(Session &s, const QString &path) {
    QFile out(path);
    out.open(QIODevice::WriteOnly);
    fb::Query q(s.db());
    q.setSql(QStringLiteral("SELECT * FROM S_PRD"));
    q.open();
    const int n = q.fieldCount();
    QByteArray buf;
    qint64 rows = 0;
    while (q.next()) {
        for (int c = 0; c < n; ++c)
            buf += q.raw(c);
        buf += "\r\n";
        ++rows;
        if (buf.size() > (1 << 20)) {
            out.write(buf);
            buf.clear();
        }
    }
    q.close();
    out.write(buf);
    out.flush();
    ::fsync(out.handle());
    s.commit();
    return rows;
}

} // namespace zem::bench
