outer@ for (a in l) {
  for (b in m) { if (b) continue@outer; break@outer }
}
l.forEach lit@{ return@lit }
do {
  i++
} while (i < 3)
val f = fun(x: String): Int { return 1 }
l.map(fun(x) = x)
loop@ while (true) { break@loop }
try { f() } catch (e: Exception) { throw e } finally { }
