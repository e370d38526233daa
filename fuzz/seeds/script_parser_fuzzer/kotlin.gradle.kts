1@file:Suppress("UnstableApiUsage")
import org.gradle.kotlin.dsl.*
plugins {
    `java-library`
    id("com.android.application") version "8.1.0" apply false
    alias(libs.plugins.kotlin.jvm)
    kotlin("jvm") version "1.9.0"
}
val kotlinVersion: String by project
val guavaVersion = "33.0"
val Project.libs get() = the<LibrariesForLibs>()
dependencies {
    implementation("com.google.guava:guava:$guavaVersion")
    implementation(libs.findLibrary("x").get())
    "implementation"("a:b:${project.extra["v"]}")
    testImplementation(kotlin("test"))
    api(platform(project(":bom")))
    add("implementation", mapOf("group" to "g", "name" to "n"))
    implementation(project(path = ":core", configuration = "default"))
}
extra["a"] = "b"
val isCi = System.getenv("CI") != null
if (isCi) {
    println("ci")
} else println("local")
val v = when (x) {
    "a", "b" -> 1
    in listOf("c") -> 2
    is String -> 3
    else -> { 4 }
}
listOf("a", "b").forEach { name -> println(name) }
mapOf("a" to 1).forEach { (k, v) -> println("$k=$v") }
for (p in subprojects) { println(p.name) }
tasks.withType<Test> { useJUnitPlatform() }
val x = foo?.bar!!.baz ?: "d"
val s = """raw $x ${y.z} \n"""
val c = 'c'
fun library(name: String) = libs.findLibrary(name).get()
internal fun Project.configureKotlin(ext: CommonExtension<*, *, *, *>, block: Foo.() -> Unit = {}) {
    with(target) { apply(plugin = "x") }
}
class AndroidLibraryConventionPlugin : Plugin<Project> {
    override fun apply(target: Project) {
        with(target) {
            pluginManager.apply("com.android.library")
            extensions.configure<LibraryExtension> {
                defaultConfig.targetSdk = 34
            }
            dependencies {
                add("testImplementation", kotlin("test"))
            }
        }
    }
}
object Versions { const val x = "1" }
val y = x as? String
if (a is String && b !is Int) {}
try { foo() } catch (e: Exception) { bar() } finally { baz() }
val r = 1..10
val ok = a in b && c !in d
broken ) here
after = 1
