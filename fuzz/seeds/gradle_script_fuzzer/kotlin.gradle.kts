plugins {
    kotlin("jvm") version "1.9.0"
    id("org.jetbrains.kotlin.plugin.spring") version "1.9.0"
}
val ktorVersion: String by project
val exposed = "0.41.1"
extra["x"] = "1"
repositories { mavenCentral(); google() }
dependencies {
    implementation("io.ktor:ktor-server-core:$ktorVersion")
    implementation("org.jetbrains.exposed:exposed-core:${exposed}")
    implementation(platform("org.example:bom:1.0"))
    implementation(libs.guava)
    testImplementation(kotlin("test"))
    implementation(project(":core"))
}
dependencyResolutionManagement { versionCatalogs { create("libs") { from(files("gradle/libs.versions.toml")) } } }
include(":core")
