#pragma once
// What the benchmarks take from their command lines: "--name value"
// options, then a count.
#include <QStringList>

namespace zem::bench {

// Removes "--name value" from args and returns the value; fallback when
// the option is absent.
inline QString takeOption(QStringList &args, const QString &name, const QString &fallback = {}) {
    const int at = int(args.indexOf(name));
    if (at < 0 || at + 1 >= args.size())
        return fallback;
    const QString value = args[at + 1];
    args.remove(at, 2);
    return value;
}

// The command line after the program's name: numeric options, then a count.
class Arguments {
  public:
    explicit Arguments(const QStringList &all) : rest_(all.mid(1)) {}
    // The option's value, taken off the line; `fallback` when it is not there.
    double option(const char *name, double fallback) {
        const QString v = takeOption(rest_, QString::fromLatin1(name));
        return v.isNull() ? fallback : v.toDouble();
    }
    // The first word left once the options are taken.
    int count(int fallback) const { return rest_.isEmpty() ? fallback : rest_.first().toInt(); }

  private:
    QStringList rest_;
};

} // namespace zem::bench
