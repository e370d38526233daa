#!/usr/bin/env python3
"""Writes a large multi-project Gradle build for the configuration benchmark.

    python3 bench/gen_gradle_build.py <dir> [projects]

The build (default 600 projects) has the shapes real builds configure: a version catalog, a
root script with ext maps built in code, allprojects/subprojects blocks and configure(...) over
a computed project set, buildSrc precompiled convention plugins, a binary convention plugin of
an included build that reads the catalog through a helper, Groovy and Kotlin project scripts
with project dependencies, platforms, constraints and conditions.
"""
import os
import sys


def write(root, rel, text):
    path = os.path.join(root, rel)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w") as f:
        f.write(text)


def main():
    root = sys.argv[1]
    count = int(sys.argv[2]) if len(sys.argv) > 2 else 600
    names = [f"p{i:04d}" for i in range(count)]
    settings = ['pluginManagement { includeBuild("build-logic") }', 'rootProject.name = "big"']
    settings += [f'include(":{n}")' for n in names]
    write(root, "settings.gradle.kts", "\n".join(settings) + "\n")
    catalog = ["[versions]", 'kotlin = "2.2.21"', 'guava = "33.0.0-jre"', "[libraries]"]
    catalog += [f'lib{i} = {{ module = "org.example{i % 50}:lib{i}", version = "1.{i}.0" }}'
                for i in range(200)]
    catalog += ['guava = { module = "com.google.guava:guava", version.ref = "guava" }',
                "[bundles]", 'common = ["lib1", "lib2", "lib3", "guava"]',
                "[plugins]", 'kotlin-jvm = { id = "org.jetbrains.kotlin.jvm", version.ref = "kotlin" }']
    write(root, "gradle/libs.versions.toml", "\n".join(catalog) + "\n")
    write(root, "gradle.properties", "withExtras=false\nlibVersion=2.1\n")
    write(root, "build.gradle",
          "plugins { id 'org.jetbrains.kotlin.jvm' version '2.2.21' apply false }\n"
          "ext {\n  versions = [:]\n  libsMap = [:]\n"
          "  coreProjects = subprojects.findAll { it.name.endsWith('0') }\n}\n"
          "versions += [zstd: '1.5.6', junit: '5.10.2']\n"
          "libsMap += [zstd: \"com.github.luben:zstd-jni:$versions.zstd\"]\n"
          "allprojects { repositories { mavenCentral() } }\n"
          "subprojects {\n  apply plugin: 'java-library'\n"
          "  dependencies { testImplementation \"org.junit.jupiter:junit-jupiter:${versions.junit}\" }\n}\n"
          "configure(project.coreProjects) { dependencies { implementation libsMap.zstd } }\n")
    write(root, "buildSrc/src/main/kotlin/big.java-conventions.gradle.kts",
          "plugins { `java-library` }\n"
          "dependencies {\n  implementation(\"org.slf4j:slf4j-api:2.0.9\")\n"
          "  if (project.hasProperty(\"withExtras\") && property(\"withExtras\") == \"true\") {\n"
          "    implementation(\"org.extra:extra:1\")\n  }\n}\n")
    write(root, "build-logic/settings.gradle.kts",
          'dependencyResolutionManagement {\n  versionCatalogs {\n'
          '    create("libs") { from(files("../gradle/libs.versions.toml")) }\n  }\n}\n'
          'include(":convention")\n')
    write(root, "build-logic/convention/build.gradle.kts",
          "plugins { `kotlin-dsl` }\n"
          "dependencies { compileOnly(\"org.jetbrains.kotlin:kotlin-gradle-plugin:2.2.21\") }\n"
          "gradlePlugin { plugins { register(\"lib\") {\n"
          "  id = \"big.library\"\n  implementationClass = \"LibraryConventionPlugin\"\n} } }\n")
    write(root, "build-logic/convention/src/main/kotlin/LibraryConventionPlugin.kt",
          "import org.gradle.api.Plugin\nimport org.gradle.api.Project\n"
          "class LibraryConventionPlugin : Plugin<Project> {\n"
          "  override fun apply(target: Project) {\n    with(target) {\n"
          "      pluginManager.apply(\"org.jetbrains.kotlin.jvm\")\n"
          "      dependencies {\n"
          "        add(\"implementation\", library(\"guava\"))\n"
          "        \"testImplementation\"(kotlin(\"test\"))\n"
          "        for (i in 0 until 5) { add(\"implementation\", library(\"lib$i\")) }\n"
          "      }\n    }\n  }\n}\n")
    write(root, "build-logic/convention/src/main/kotlin/Catalog.kt",
          "import org.gradle.api.Project\n"
          "val Project.libs\n"
          "  get(): VersionCatalog = extensions.getByType<VersionCatalogsExtension>().named(\"libs\")\n"
          "fun Project.library(name: String) = libs.findLibrary(name).get()\n")
    for i, n in enumerate(names):
        deps = [names[(i + k) % count] for k in (1, 7, 31) if (i + k) % count != i]
        if i % 2 == 0:
            body = ["plugins {", '  id("big.java-conventions")', '  id("big.library")', "}",
                    "dependencies {"]
            body += [f'  implementation(project(":{d}"))' for d in deps]
            body += [f"  implementation(libs.lib{(i * 3 + k) % 200})" for k in range(10)]
            body += ["  implementation(libs.bundles.common)",
                     '  implementation(platform("org.example:bom:1.0"))',
                     '  constraints { implementation("org.example:pinned:2.0") }',
                     '  if (findProperty("withExtras") == "true") { implementation("x:y:1") }',
                     '  implementation("org.x:lib-' + n + ':${findProperty("libVersion")}")',
                     "}"]
            write(root, f"{n}/build.gradle.kts", "\n".join(body) + "\n")
        else:
            body = ["plugins { id 'big.java-conventions' }", "def local = '3.1'", "dependencies {"]
            body += [f"  implementation project(':{d}')" for d in deps]
            body += [f"  implementation libs.lib{(i * 5 + k) % 200}" for k in range(10)]
            body += ["  implementation \"org.y:lib-" + n + ":$local\"",
                     "  api group: 'org.z', name: 'z" + n + "', version: libVersion",
                     "}"]
            write(root, f"{n}/build.gradle", "\n".join(body) + "\n")


if __name__ == "__main__":
    main()
