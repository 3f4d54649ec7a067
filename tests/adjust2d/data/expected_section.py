#!/usr/bin/env python3
"""Independent computation of the report section of one plane iteration for
the network of EndToEnd.ConstrainedSectionAsExpected (tests/adjust2d).

Control points A, B; P sighted from both. Writes constrained_section.txt (CR LF)
with the section the iteration appends to the report, and prints the message
box text. Plain formulas in Python floats; the solution by Gaussian elimination
with partial pivoting (not the program's Gauss-Jordan)."""
import math, os

def r2g(r): return 200.0 * r / math.pi
def g2r(g): return g * math.pi / 200.0
def norm(g): return g - 400 if g >= 400 else (g + 400 if g < 0 else g)
def bearing(dx, dy):
    if dx == 0: return math.pi / 2 if dy > 0 else 3 * math.pi / 2
    t = math.atan(dy / dx)
    if dx < 0: return t + math.pi
    if dy > 0: return t
    return t + 2 * math.pi
def f(v, w, d):
    s = ('-' if (v < 0 or (v == 0 and math.copysign(1, v) < 0)) else '') + '%.*f' % (d, abs(v))
    return s.rjust(w)
rho = r2g(1)

names = ['A', 'B', 'P']
ctrl = [1, 1, 0]
X = [2000.0, 2000.0, 2200.05]   # A, B from the control points, P from <base>.PRO
Y = [1000.0, 1300.0, 1149.97]
Z = [100.0, 101.0, 102.0]
# links[i][j] = (direction, zenith, slope distance)
links = {(0, 1): (97.5, 100.0, 300.0), (0, 2): (38.4676, 100.0, 250.0),
         (1, 0): (87.75, 100.0, 300.0), (1, 2): (146.7834, 100.0, 250.01)}
S = 3
out = ['', '', '===============', '=  Iteratia 2D 1 =', '===============']

# Orientation
out += ['', 'COMPENSARILE ORIENTARILOR IN STATII', '-' * 35]
offset, decided, orient = 0.0, False, [0.0] * S
for i in range(S):
    vals = []
    for j in range(S):
        if j == i or (i, j) not in links: continue
        r = links[(i, j)][0]
        th = r2g(bearing(X[j] - X[i], Y[j] - Y[i]))
        if not decided:
            offset = 10.0 if abs(th - r) < 5 else 0.0
            decided = True
        z = norm(th - (offset + r))
        vals.append(z)
        out.append('%s->%s:Dir.mas:%s ung.co:%s Zi=%s' % (names[i], names[j], f(norm(offset + r), 2, 7), f(th, 2, 7), f(z, 2, 7)))
    if vals:  # no value crosses 0 here: the plain mean
        orient[i] = norm(sum(vals) / len(vals))
    out.append('Z mediu statie %s:%s' % (names[i], f(orient[i], 4, 7)))
if offset != 0:
    out += ['', 'Pentru a evita directiile orientate, am adaugat la dir. masurate %s grade.' % f(offset, 4, 5)]

out += ['', 'MATRICEA ECUATIILOR DE DIRECTIE SI DISTANTA', '-' * 43]
rows = []  # (dict col->coef, l, p)
def eqline(j, p, l, c, i):
    s = '-cu %s: pij=%s lij=%s' % (names[j], f(p, 3, 7), f(l, 3, 7))
    for lab, idx, v in ((' a(', 3 * j, c[0]), (' b(', 3 * j + 1, c[1]), (' a(', 3 * i, c[2]), (' b(', 3 * i + 1, c[3])):
        if v != 0: s += '%s%d)=%s' % (lab, idx, f(v, 5, 7))
    return s
def fixed(i, j, c):
    aj, bj, ai, bi = c
    if ctrl[i]: ai = bi = 0.0
    if ctrl[j]: aj = bj = 0.0
    return [aj, bj, ai, bi]
def lterm(zv, o):
    l = zv - o
    return l - 400 if l > 200 else (l + 400 if l < -200 else l)

out += ['', 'Ecuatii de directie:', '-' * 20]
for i in range(S):
    out.append('Statia ' + names[i])
    for j in range(S):
        if j == i or (i, j) not in links: continue
        r = links[(i, j)][0]
        th = r2g(bearing(X[j] - X[i], Y[j] - Y[i]))
        l = lterm(norm(th - (offset + r)), orient[i])
        dX, dY = X[j] - X[i], Y[j] - Y[i]
        D = math.sqrt(dX * dX + dY * dY)
        aj = -rho * dY / (D * D); bj = rho * dX / (D * D)
        c = fixed(i, j, [aj, bj, -aj, -bj])
        t = rho * 0.002 / D
        p = 1.0 / (t * t + 1.6e-7)
        out.append(eqline(j, p, l, c, i))
        rows.append(({3 * i: c[2], 3 * i + 1: c[3], 3 * i + 2: -1.0, 3 * j: c[0], 3 * j + 1: c[1]}, l, p))
out += ['', 'Ecuatii de distanta:', '-' * 20]
for i in range(S):
    out.append('Statia ' + names[i])
    for j in range(S):
        if j == i or (i, j) not in links: continue
        r, zen, s = links[(i, j)]
        dX, dY = X[j] - X[i], Y[j] - Y[i]
        D = math.sqrt(dX * dX + dY * dY)
        l = D - s * math.sin(g2r(zen))
        c = fixed(i, j, [dX / D, dY / D, -dX / D, -dY / D])
        sg = 5 + 0.003 * D / 1000
        p = 1e6 / (sg * sg)
        out.append(eqline(j, p, l, c, i))
        if any(v != 0 for v in c):
            rows.append(({3 * i: c[2], 3 * i + 1: c[3], 3 * j: c[0], 3 * j + 1: c[1]}, l, p))

n = 3 * S
kept = [t for t in range(n) if any(abs(rw[0].get(t, 0.0)) > 1e-10 for rw in rows)]
m, u = len(rows), len(kept)
out.append('Sunt %d ecuatii cu %d necunoscute.' % (m, u))
A = [[rw[0].get(t, 0.0) for t in kept] for rw in rows]
L = [rw[1] for rw in rows]
P = [rw[2] for rw in rows]
N = [[sum(A[r][a] * P[r] * A[r][b] for r in range(m)) for b in range(u)] for a in range(u)]
b = [sum(A[r][a] * P[r] * L[r] for r in range(m)) for a in range(u)]
def inverse(M):
    k = len(M); W = [row[:] + [1.0 if i == j else 0.0 for j in range(k)] for i, row in enumerate(M)]
    for c in range(k):
        piv = max(range(c, k), key=lambda i: abs(W[i][c])); W[c], W[piv] = W[piv], W[c]
        pv = W[c][c]; W[c] = [v / pv for v in W[c]]
        for i in range(k):
            if i != c and W[i][c] != 0:
                fct = W[i][c]; W[i] = [a - fct * bb for a, bb in zip(W[i], W[c])]
    return [row[k:] for row in W]
Q = inverse(N)
Xs = [-sum(Q[a][c] * b[c] for c in range(u)) for a in range(u)]
V = [sum(A[r][a] * Xs[a] for a in range(u)) + L[r] for r in range(m)]
vpv = sum(P[r] * V[r] * V[r] for r in range(m))
fdeg = m - u
s0 = math.sqrt(abs(vpv / fdeg))
out += ['', 'Abaterea standard a unitatii de pondere 2D: s0=' + f(s0, 10, 5)]
corr = [0.0] * n
for k, t in enumerate(kept): corr[t] = Xs[k]
dx = [corr[3 * s] for s in range(S)]; dy = [corr[3 * s + 1] for s in range(S)]

out += ['', 'VERIFICARE CORECTII (initial,compensare,final,diferenta)', '-' * 56]
# Each observation as measured (the direction oriented by the adjusted
# orientation), its residual, its value from the adjusted coordinates, and
# what these miss: within a hundredth of its a priori sigma at convergence.
passed = True
dcorr, scorr = {}, {}
for i in range(S):
    out.append('Statia ' + names[i])
    dw = corr[3 * i + 2]
    for j in range(S):
        if j == i or (i, j) not in links: continue
        r, zen, s = links[(i, j)]
        out.append('-Statia ' + names[j])
        dX, dY = X[j] - X[i], Y[j] - Y[i]
        D = math.sqrt(dX * dX + dY * dY)
        th = r2g(bearing(dX, dY))
        l = lterm(norm(th - (offset + r)), orient[i])
        aj, bj, ai, bi = fixed(i, j, [-rho * dY / (D * D), rho * dX / (D * D), rho * dY / (D * D), -rho * dX / (D * D)])
        v = aj * dx[j] + bj * dy[j] + ai * dx[i] + bi * dy[i] + l - dw
        dcorr[(i, j)] = v
        obs = math.fmod(offset + r + orient[i] + dw, 400.0)
        thF = r2g(bearing((X[j] + dx[j]) - (X[i] + dx[i]), (Y[j] + dy[j]) - (Y[i] + dy[i])))
        diff = lterm(thF - obs, v)
        out.append('--orientare:%s %s %s %s' % (f(obs, 4, 5), f(v, 4, 5), f(thF, 4, 5), f(diff, 4, 5)))
        t = rho * 0.002 / D
        passed = passed and abs(diff) <= 0.01 * math.sqrt(t * t + 1.6e-7)
        obs = s * math.sin(g2r(zen))
        l = D - obs
        aj, bj, ai, bi = fixed(i, j, [dX / D, dY / D, -dX / D, -dY / D])
        v = aj * dx[j] + bj * dy[j] + ai * dx[i] + bi * dy[i] + l
        scorr[(i, j)] = v
        ex, ey = (X[j] + dx[j]) - (X[i] + dx[i]), (Y[j] + dy[j]) - (Y[i] + dy[i])
        DF = math.sqrt(ex * ex + ey * ey)
        out.append('--distanta:%s %s %s %s' % (f(obs, 4, 5), f(v, 4, 5), f(DF, 4, 5), f(DF - obs - v, 4, 5)))
        passed = passed and abs(DF - obs - v) <= 0.01 * (5 + 0.003 * D / 1000) / 1000
out += ['', 'COMPENSAREA A FOST FACUTA CU SUCCES !' if passed else 'SUNT ERORI LA COMPENSARE !']
out += ['', 'COORDONATE COMPENSATE SI ABATERI', '-' * 32]
for s in range(S):
    out.append('%s %s %s %s %s' % (names[s], f(X[s] + dx[s], 7, 3), f(Y[s] + dy[s], 7, 3), f(dx[s], 3, 7), f(dy[s], 3, 7)))
out += ['', 'ELIPSELE ERORILOR PENTRU DIRECTII', '-' * 33, 'De_la  La  Semiaxa_mare  Semiaxa_mica  Orientarea_semiaxei_mari']
def q(a, bb):
    if a in kept and bb in kept: return Q[kept.index(a)][kept.index(bb)]
    return 0.0
for i in range(S):
    for j in range(S):
        if j == i or (i, j) not in links: continue
        xi, yi, xj, yj = 3 * i, 3 * i + 1, 3 * j, 3 * j + 1
        qxx = q(xi, xi) + q(xj, xj) - q(xi, xj) - q(xj, xi)
        qyy = q(yi, yi) + q(yj, yj) - q(yi, yj) - q(yj, yi)
        qxy = q(xi, yi) + q(xj, yj) - q(xi, yj) - q(xj, yi)
        W = math.sqrt((qxx - qyy) ** 2 + (2 * qxy) ** 2)
        l1, l2 = (qxx + qyy + W) / 2, (qxx + qyy - W) / 2
        ori = -9999.0 if qxx == qyy else r2g(bearing(qxx - qyy, 2 * qxy) / 2)
        out.append('%s %s %s  %s  %s' % (names[i], names[j], f(s0 * math.sqrt(abs(l1)), 5, 5), f(s0 * math.sqrt(abs(l2)), 5, 5), f(ori, 5, 5)))
big = lambda d: max(d.values(), key=abs)
md, ms = big(dcorr), big(scorr)
mc = max(dx + dy, key=abs)
out += ['', 'Abaterea maxima (neinchiderea) pe orientari (g): ' + f(md, 5, 5),
        'Abaterea maxima (neinchiderea) pe distante (m): ' + f(ms, 5, 5),
        'Corectia maxima a coordonatelor (m): ' + f(mc, 5, 5)]

# The statistics. f = 2 here, where the chi-squared quantile has the closed
# form -2 ln(1 - p); the normal quantiles of 0.9995 and 0.8 are constants.
z999, z80 = 3.2905267314919255, 0.8416212335729143
delta0 = z999 + z80
chi2 = lambda p: -2 * math.log(1 - p)
assert fdeg == 2
lo, hi = math.sqrt(chi2(0.025) / fdeg), math.sqrt(chi2(0.975) / fdeg)
verdict = 'ACCEPTAT' if lo <= s0 <= hi else 'RESPINS'
line = 'Test global (chi patrat, 5%%): s0=%s f=%d interval pentru s0: %s - %s  %s' % (f(s0, 0, 5), fdeg, f(lo, 0, 5), f(hi, 0, 5), verdict)
if s0 < lo: line += ' (s0 sub interval: abaterile standard a priori sunt prea pesimiste, nu o eroare a datelor)'
if s0 > hi: line += ' (s0 peste interval: observatiile se abat mai mult decat permite precizia a priori, cautati erorile grosolane)'
out += ['', 'TESTE STATISTICE', '-' * 16, line,
        'Test pe observatii (Baarda, alfa 0.1%%): |w| critic=%s; MDB pentru puterea 80%%: delta0=%s' % (f(z999, 0, 3), f(delta0, 0, 3)),
        '(v si MDB in cc pentru directii, in mm pentru distante si diferente de nivel)']
obs = []  # (from, to, kind)
for i in range(S):
    for j in range(S):
        if j != i and (i, j) in links: obs.append((i, j, 'dir'))
for i in range(S):
    for j in range(S):
        if j != i and (i, j) in links and not (ctrl[i] and ctrl[j]): obs.append((i, j, 'dist'))
stats = []
for r in range(m):
    aqa = sum(A[r][a] * Q[a][c] * A[r][c] for a in range(u) for c in range(u))
    red = 1 - P[r] * aqa
    tested = red > 1e-8
    w = V[r] / math.sqrt(red / P[r]) if tested else 0.0
    mdb = delta0 / (math.sqrt(P[r]) * math.sqrt(red)) if tested else 0.0
    flag = 'blunder' if tested and abs(w) > z999 else ('uncontrolled' if red < 0.1 else '')
    stats.append((red, tested, w, mdb, flag))
def obsline(r):
    i, j, kind = obs[r]
    red, tested, w, mdb, flag = stats[r]
    unit = 1e4 if kind == 'dir' else 1e3
    s = '%s  %s  %s  v=%s  r=%s' % (names[i], names[j], kind, f(V[r] * unit, 9, 2), f(red, 5, 3))
    if tested: s += '  w=%s  MDB=%s' % (f(w, 7, 2), f(mdb * unit, 8, 2))
    if flag == 'blunder': s += '  eroare grosolana posibila'
    if flag == 'uncontrolled': s += '  necontrolata'
    return s
flagged = [r for r in range(m) if stats[r][4]]
out.append('Observatii semnalate: %d' % len(flagged))
out += [obsline(r) for r in flagged]
order = sorted([r for r in range(m) if stats[r][1]], key=lambda r: -round(abs(stats[r][2]) * 1e6))[:10]
if order: out += ['Cele mai mari |w|:'] + [obsline(r) for r in order]
f95 = math.sqrt(chi2(0.95))
out += ['Precizia punctelor (m, 1 sigma; elipsa 95%% = %s x elipsa 1 sigma):' % f(f95, 0, 4),
        'Punct  sx  sy  sp  a  b  orientare_a  a95  b95']
for s_ in range(S):
    x_, y_ = 3 * s_, 3 * s_ + 1
    if x_ not in kept or y_ not in kept: continue
    qxx, qyy, qxy = q(x_, x_), q(y_, y_), q(x_, y_)
    W = math.sqrt((qxx - qyy) ** 2 + (2 * qxy) ** 2)
    a_, b_ = math.sqrt(abs((qxx + qyy + W) / 2)), math.sqrt(abs((qxx + qyy - W) / 2))
    ori = -9999.0 if qxx == qyy else r2g(bearing(qxx - qyy, 2 * qxy) / 2)
    sx_, sy_ = math.sqrt(qxx), math.sqrt(qyy)
    vals = [sx_, sy_, math.sqrt(sx_ * sx_ + sy_ * sy_), a_, b_]
    out.append(names[s_] + ''.join(' ' + f(v, 0, 5) for v in vals) + ' ' + f(ori, 0, 4) +
               ''.join(' ' + f(v * f95, 0, 5) for v in (a_, b_)))
here = os.path.dirname(os.path.abspath(__file__))
with open(os.path.join(here, 'constrained_section.txt'), 'wb') as fh:
    fh.write(''.join(line + '\r\n' for line in out).encode())
print('Abaterea maxima (neinchiderea) pe orientari (g):' + f(md, 5, 5) + '|' + 'Abaterea maxima (neinchiderea) pe distante (m):' + f(ms, 5, 5) + '|' + 'Corectia maxima a coordonatelor (m):' + f(mc, 5, 5) + '|' + 'Test global: %s; observatii semnalate: %d' % (verdict, len(flagged)))
print('P', f(X[2] + dx[2], 7, 5), f(Y[2] + dy[2], 7, 5))
