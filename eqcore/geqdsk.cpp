// G EQDSK writing and reading (the layout and the signs: geqdsk.h).
#include "eqcore/check.h"
#include "eqcore/geqdsk.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

namespace eqcore {

namespace {

#undef refuse
// Every refusal below goes through check::fail with the "eq:geqdsk" tag and a printf-style
// message.
#define refuse(...) check::fail("eq:geqdsk", __VA_ARGS__)

/* --- Writing --- */

class Writer {
public:
    std::string out;
    // Each block ends its own last line, so the next block starts on a fresh line: seven values
    // give a line of five and a line of two.
    void numbers(const std::vector<double> &v) {
        for (double x : v) put(x);
        end();
    }
    // "%16.9E" makes every field 16 characters wide (1.5 becomes " 1.500000000E+00"), and the
    // fifth value on a line closes it.
    void put(double x) {
        char b[32];
        std::snprintf(b, sizeof b, "%16.9E", x);
        out += b;
        if (++column_ == 5) end();
    }
    // A newline is written only when the line holds something, so a block of exactly ten values,
    // or an empty one, adds no blank line.
    void end() {
        if (column_ > 0) out += '\n';
        column_ = 0;
    }

private:
    // Counts the values on the current line, from 0 to 4 between calls.
    int column_ = 0;
};

/* --- Reading --- */

class Reader {
public:
    // Keeps a reference to the text, so the string must outlive the reader; pos_ is the offset of
    // the next unread character.
    explicit Reader(const std::string &text) : s_(text), pos_(0) {}

    // Returns the text up to the next newline (or the rest, at the end) and drops a trailing
    // carriage return, so files with CRLF line ends read the same.
    std::string line() {
        const size_t e = s_.find('\n', pos_);
        std::string l = s_.substr(pos_, e == std::string::npos ? std::string::npos : e - pos_);
        pos_ = e == std::string::npos ? s_.size() : e + 1;
        if (!l.empty() && l.back() == '\r') l.pop_back();
        return l;
    }

    // The next number, for the k-th value (1-based) of `what` (n in all).
    double number(const char *what, size_t k, size_t n) {
        while (pos_ < s_.size() && std::isspace(static_cast<unsigned char>(s_[pos_]))) ++pos_;
        // Whitespace, newlines included, is skipped first, so numbers may wrap over lines
        // anywhere.
        if (pos_ >= s_.size())
            refuse("G EQDSK: the file ends before %s (value %zu of %zu): it is truncated", what,
                   k, n);
        // strtod relies on the string's terminating NUL to stop at the end of the text.
        const char *start = s_.c_str() + pos_;
        char *end = nullptr;
        const double v = std::strtod(start, &end);
        const char next = *end;
        // Fixed-width fields run together when a value is negative: in "1.0E+00-2.0E+00" strtod
        // stops before the '-', which follows the digit '0', so the number is accepted. "1.5abc"
        // is refused.
        const bool separated = next == '\0' || std::isspace(static_cast<unsigned char>(next)) ||
                               ((next == '-' || next == '+') && end > start &&
                                std::isdigit(static_cast<unsigned char>(end[-1])));
        // strtod also accepts "inf" and "nan"; the finiteness test refuses them.
        if (end == start || !separated || !std::isfinite(v)) {
            size_t len = 0;
            // The message quotes at most 24 characters of the bad token.
            while (start[len] && !std::isspace(static_cast<unsigned char>(start[len])) && len < 24)
                ++len;
            refuse("G EQDSK: %s (value %zu of %zu) at line %zu is not a finite number: '%.*s'",
                   what, k, n, line_of(pos_), static_cast<int>(len), start);
        }
        // Only the consumed characters are passed, so a sign that starts the next field is left
        // for the next call.
        pos_ += end - start;
        return v;
    }

    std::vector<double> numbers(const char *what, size_t n) {
        std::vector<double> v(n);
        // The 1-based index lets a message read "value 3 of 20".
        for (size_t k = 0; k < n; ++k) v[k] = number(what, k + 1, n);
        return v;
    }

    int32_t count(const char *what) {
        // Any float spelling of a whole number passes ("12" or "1.2E+01"). The 10^7 cap keeps the
        // cast, and the doubled pair counts, in range.
        const double v = number(what, 1, 1);
        if (v != std::floor(v) || v < 0 || v > 1e7)
            refuse("G EQDSK: %s must be a whole number from 0 to 10^7, got %g", what, v);
        return static_cast<int32_t>(v);
    }

private:
    // A linear scan, needed only for error messages.
    size_t line_of(size_t p) const {
        size_t n = 1;
        for (size_t k = 0; k < p && k < s_.size(); ++k) n += s_[k] == '\n';
        return n;
    }
    const std::string &s_;
    size_t pos_;
};

}  // namespace

Geqdsk geqdsk_from(const Grid &g, const Machine &m, const Result &res, const ProfileSettings &given,
                   const PhysicsOptions &options) {
    PhysicsOptions o = options;
    // The profiles are computed on nr equal steps of psi_n, which are exactly the nw levels the
    // format needs.
    o.psi_n = linspace(0.0, 1.0, g.nr);
    o.coil_forces = false;
    const Physics ph = physics(g, m, res, given, o);
    Geqdsk e;
    e.description = "fluxkernels eqcore COCOS 1";
    e.nw = g.nr;
    e.nh = g.nz;
    // The box spans the grid's end points, so rleft and zmid fix the first column and the middle
    // row.
    e.rdim = g.r[g.nr - 1] - g.r[0];
    e.zdim = g.z[g.nz - 1] - g.z[0];
    e.rleft = g.r[0];
    e.zmid = (g.z[0] + g.z[g.nz - 1]) / 2;
    e.rcentr = ph.r_geo;
    e.bcentr = ph.fvac / ph.r_geo;
    e.rmaxis = ph.r_axis;
    e.zmaxis = ph.z_axis;
    // Negating psi also negates its derivatives, which is why ffprim and pprime are flipped below
    // while fpol and pres are not.
    e.simag = -ph.psi_axis;
    e.sibry = -ph.psi_boundary;
    e.current = ph.ip;
    e.fpol = ph.F;
    e.pres = ph.p;
    e.qpsi = ph.q;
    e.ffprim.resize(e.nw);
    e.pprime.resize(e.nw);
    for (int32_t k = 0; k < e.nw; ++k) {
        e.ffprim[k] = -ph.ffprime[k];
        e.pprime[k] = -ph.pprime[k];
    }
    e.psirz.resize(static_cast<size_t>(e.nw) * e.nh);
    // Transposes from the core's Z-fastest order to the file's R-fastest order. With nr = 3 and nz
    // = 4, point i = 2, j = 1 moves from core index 1 + 4*2 = 9 to file index 2 + 3*1 = 5.
    for (int32_t j = 0; j < e.nh; ++j)
        for (int32_t i = 0; i < e.nw; ++i)
            e.psirz[i + static_cast<size_t>(e.nw) * j] = -res.psi[j + static_cast<size_t>(g.nz) * i];
    // lcfs holds r and z interleaved. The k + 1 bound drops an unpaired trailing value.
    for (size_t k = 0; k + 1 < ph.lcfs.size(); k += 2) {
        e.rbbbs.push_back(ph.lcfs[k]);
        e.zbbbs.push_back(ph.lcfs[k + 1]);
    }
    e.rlim = m.given.limiter_r;
    e.zlim = m.given.limiter_z;
    // The first vertex is repeated at the end, so the written count is one more than the machine's
    // vertex count.
    if (!e.rlim.empty()) {  // closed, as readers draw it
        e.rlim.push_back(e.rlim[0]);
        e.zlim.push_back(e.zlim[0]);
    }
    return e;
}

std::string geqdsk_text(const Geqdsk &e) {
    const size_t nw = e.nw, nh = e.nh;
    // Sizes are checked before anything is written, so the counts a reader derives from nw and nh
    // match the arrays that follow.
    if (e.nw < 2 || e.nh < 2 || e.psirz.size() != nw * nh || e.fpol.size() != nw ||
        e.pres.size() != nw || e.ffprim.size() != nw || e.pprime.size() != nw ||
        e.qpsi.size() != nw || e.rbbbs.size() != e.zbbbs.size() || e.rlim.size() != e.zlim.size())
        refuse("G EQDSK: the record's sizes disagree (nw = %d, nh = %d: psirz needs nw*nh "
               "values, fpol, pres, ffprim, pprime and qpsi nw each, the outlines r and z alike)",
               e.nw, e.nh);
    char head[128];
    // "%-48.48s" pads or cuts the description to exactly 48 characters; the dummy 0, nw and nh
    // follow in four-character fields.
    std::snprintf(head, sizeof head, "%-48.48s%4d%4d%4d\n", e.description.c_str(), 0, e.nw, e.nh);
    Writer w;
    w.out = head;
    w.numbers({e.rdim, e.zdim, e.rcentr, e.rleft, e.zmid});
    w.numbers({e.rmaxis, e.zmaxis, e.simag, e.sibry, e.bcentr});
    // The third and fourth header lines repeat simag, sibry and the axis position, with zeros in
    // the remaining slots, as the layout requires.
    w.numbers({e.current, e.simag, 0.0, e.rmaxis, 0.0});
    w.numbers({e.zmaxis, 0.0, e.sibry, 0.0, 0.0});
    for (const auto *v : {&e.fpol, &e.pres, &e.ffprim, &e.pprime, &e.psirz, &e.qpsi})
        w.numbers(*v);
    char counts[32];
    // This line is written whole rather than through put, so it gets its own line between the
    // arrays and the pairs.
    std::snprintf(counts, sizeof counts, "%5zu%5zu\n", e.rbbbs.size(), e.rlim.size());
    w.out += counts;
    // Pairs are written interleaved, five numbers to a line, so a pair can straddle two lines.
    for (size_t k = 0; k < e.rbbbs.size(); ++k) {
        w.put(e.rbbbs[k]);
        w.put(e.zbbbs[k]);
    }
    w.end();
    for (size_t k = 0; k < e.rlim.size(); ++k) {
        w.put(e.rlim[k]);
        w.put(e.zlim[k]);
    }
    w.end();
    return w.out;
}

Geqdsk geqdsk_parse(const std::string &text) {
    Reader rd(text);
    Geqdsk e;
    const std::string first = rd.line();
    // The description fills the first 48 characters; the integers follow
    // (the last two are nw and nh). Writers that shorten the description
    // are read too: then the line's last two tokens are nw and nh.
    auto integers = [](const std::string &part) {
        std::istringstream in(part);
        std::vector<long> found;
        std::string tok;
        while (in >> tok) {
            char *end = nullptr;
            const long v = std::strtol(tok.c_str(), &end, 10);
            found.push_back(*end == '\0' && !tok.empty() ? v : -1);
        }
        return found;
    };
    // The text after column 48 is tried first; the whole line is the fallback.
    std::vector<long> found = first.size() > 48 ? integers(first.substr(48)) : std::vector<long>();
    size_t desc_end = std::min<size_t>(48, first.size());
    // In the fallback, tokens that are not integers become -1, and only the last two are used. For
    // "EFIT 33 65", found becomes [-1, 33, 65]; the cut walks back over "65" and "33" and leaves
    // the description "EFIT".
    if (found.size() < 2 || found[found.size() - 2] < 0 || found.back() < 0) {
        found = integers(first);
        size_t cut = first.size();  // the description ends before the last two tokens
        for (int k = 0; k < 2 && cut > 0; ++k) {
            while (cut > 0 && std::isspace(static_cast<unsigned char>(first[cut - 1]))) --cut;
            while (cut > 0 && !std::isspace(static_cast<unsigned char>(first[cut - 1]))) --cut;
        }
        desc_end = std::min(desc_end, cut);
    }
    if (found.size() < 2 || found[found.size() - 2] < 0 || found.back() < 0)
        refuse("G EQDSK: the first line must end in the grid sizes nw and nh (after a "
               "48-character description), got '%.80s'", first.c_str());
    const long nw = found[found.size() - 2], nh = found.back();
    // Each size is at most 10^5, so the long product cannot overflow. The 10^8 cap bounds the
    // psirz allocation.
    if (nw < 2 || nh < 2 || nw > 100000 || nh > 100000 || nw * nh > 100000000L)
        refuse("G EQDSK: the grid sizes nw = %ld and nh = %ld must each be at least 2 (and at "
               "most 10^5, 10^8 in all)", nw, nh);
    e.description = first.substr(0, desc_end);
    while (!e.description.empty() && e.description.back() == ' ') e.description.pop_back();
    e.nw = static_cast<int32_t>(nw);
    e.nh = static_cast<int32_t>(nh);
    // All 20 scalars are read to step past the repeats and zeros, though only the first 11 are
    // kept.
    const std::vector<double> h = rd.numbers("the header's 20 scalars", 20);
    e.rdim = h[0];
    e.zdim = h[1];
    e.rcentr = h[2];
    e.rleft = h[3];
    e.zmid = h[4];
    e.rmaxis = h[5];
    e.zmaxis = h[6];
    e.simag = h[7];
    e.sibry = h[8];
    e.bcentr = h[9];
    e.current = h[10];
    // R is a major radius, so the box may not start left of the axis of symmetry.
    if (!(e.rdim > 0) || !(e.zdim > 0) || !(e.rleft >= 0))
        refuse("G EQDSK: the box needs rdim > 0, zdim > 0 and rleft >= 0, got %g, %g, %g", e.rdim,
               e.zdim, e.rleft);
    e.fpol = rd.numbers("fpol", e.nw);
    e.pres = rd.numbers("pres", e.nw);
    e.ffprim = rd.numbers("ffprim", e.nw);
    e.pprime = rd.numbers("pprime", e.nw);
    e.psirz = rd.numbers("psirz", static_cast<size_t>(e.nw) * e.nh);
    e.qpsi = rd.numbers("qpsi", e.nw);
    // Both counts come before either list, so both must be read before the pairs.
    const int32_t nb = rd.count("nbbbs (the boundary's point count)");
    const int32_t nl = rd.count("limitr (the limiter's point count)");
    const std::vector<double> b = rd.numbers("the boundary's (r, z) pairs", 2 * static_cast<size_t>(nb));
    const std::vector<double> l = rd.numbers("the limiter's (r, z) pairs", 2 * static_cast<size_t>(nl));
    // The interleaved pairs are split into separate r and z lists.
    for (int32_t k = 0; k < nb; ++k) {
        e.rbbbs.push_back(b[2 * k]);
        e.zbbbs.push_back(b[2 * k + 1]);
    }
    for (int32_t k = 0; k < nl; ++k) {
        e.rlim.push_back(l[2 * k]);
        e.zlim.push_back(l[2 * k + 1]);
    }
    return e;
}

void geqdsk_write(const std::string &path, const Geqdsk &e) {
    // The text is built before the file is opened, so geqdsk_text's size check runs first.
    const std::string text = geqdsk_text(e);
    std::ofstream f(path, std::ios::binary);
    if (!f) refuse("G EQDSK: cannot open '%s' for writing", path.c_str());
    f << text;
    // The stream is checked again after writing to catch a failed or short write.
    if (!f) refuse("G EQDSK: writing '%s' failed", path.c_str());
}

Geqdsk geqdsk_read(const std::string &path) {
    // Binary mode keeps carriage returns in the text; Reader::line strips them.
    std::ifstream f(path, std::ios::binary);
    if (!f) refuse("G EQDSK: cannot open '%s' for reading", path.c_str());
    std::ostringstream s;
    s << f.rdbuf();
    return geqdsk_parse(s.str());
}

std::vector<double> geqdsk_map(const Geqdsk &e) {
    std::vector<double> psi(static_cast<size_t>(e.nw) * e.nh);
    // Undoes the transpose and the negation done in geqdsk_from, giving the core's Z-fastest COCOS
    // 7 map.
    for (int32_t i = 0; i < e.nw; ++i)
        for (int32_t j = 0; j < e.nh; ++j)
            psi[j + static_cast<size_t>(e.nh) * i] = -e.psirz[i + static_cast<size_t>(e.nw) * j];
    return psi;
}

std::vector<double> geqdsk_q(const Geqdsk &e, int32_t n_theta) {
    if (e.nw < 4 || e.nh < 4)
        refuse("G EQDSK: tracing q needs at least 4 points each way, got nw = %d, nh = %d", e.nw,
               e.nh);
    const std::vector<double> psi = geqdsk_map(e);
    FluxMap m;
    m.psi = psi.data();
    m.nz = e.nh;
    m.nr = e.nw;
    m.r0 = e.rleft;
    // The grid is rebuilt from the header. With rdim = 2 and nw = 65, for example, dr is 2/64 =
    // 0.03125 m.
    m.z0 = e.zmid - e.zdim / 2;
    m.dr = e.rdim / (e.nw - 1);
    m.dz = e.zdim / (e.nh - 1);
    m.axis[0] = e.rmaxis;
    m.axis[1] = e.zmaxis;
    // The axis and boundary levels are negated like the map, so the tracer sees the core's sign.
    m.axis[2] = -e.simag;
    m.psi_boundary = -e.sibry;
    // These levels match the file's profile grid, so level k pairs with fpol[k].
    const std::vector<double> levels = linspace(0.0, 1.0, e.nw);
    const Surfaces s = trace_surfaces(m, levels, n_theta);
    // Level 0 is the axis itself, with no surface to trace, so its value comes from
    // axis_circulation instead.
    const double circ0 = axis_circulation(m);
    // A zero current counts as positive.
    const double sign_ip = e.current >= 0 ? 1.0 : -1.0;
    std::vector<double> q(e.nw);
    for (int32_t k = 0; k < e.nw; ++k)
        q[k] = sign_ip * e.fpol[k] * (k == 0 ? circ0 : s.circ[k]) / (2 * kPi);
    return q;
}

}  // namespace eqcore
