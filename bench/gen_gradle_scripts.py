#!/usr/bin/env python3
"""Writes large Gradle build logic for the script parser benchmark.

    python3 bench/gen_gradle_scripts.py <dir> [megabytes]

Writes <dir>/build.gradle (Groovy), <dir>/build.gradle.kts (Kotlin) and <dir>/Plugins.kt (a
Kotlin source of binary convention plugins), each about the given size (default 4 MB): the
shapes real build logic has (plugin blocks, dependency blocks in string, map and catalog
notation, ext maps built in code, configure blocks over computed project sets, conditions,
loops, helper functions, templates), repeated with fresh names.
"""
import os
import sys

GROOVY = '''
// module {i}
ext {{
    versions{i} = [:]
    libs{i} = [:]
}}
versions{i} += [zstd: '1.5.{i}', guava: "33.{i}-jre"]
libs{i} += [zstd: "com.github.luben:zstd-jni:$versions{i}.zstd", guava: "com.google.guava:guava:${{versions{i}.guava}}"]
project(':m{i}') {{
    apply plugin: 'java-library'
    dependencies {{
        implementation libs{i}.zstd, libs{i}.guava
        implementation group: 'org.a{i}', name: 'b', version: '1.{i}'
        api project(':core{i}')
        testImplementation platform('org.junit:junit-bom:5.10.{i}')
        testImplementation('org.junit.jupiter:junit-jupiter') {{
            exclude group: 'org.hamcrest', module: 'hamcrest-core'
        }}
        /* runtimeOnly 'commented:out:{i}' */
    }}
}}
configure(subprojects.findAll {{ it.name.startsWith('core{i}') && !it.path.contains(':x') }}) {{
    if (project.hasProperty('withDocs{i}') || rootProject.ext.has("docs")) {{
        dependencies {{ compileOnly 'org.d:docs:{i}' }}
    }} else {{
        println "no docs for ${{project.name}}"
    }}
}}
def helper{i}(String name, v = '1') {{
    return "org.h:$name:$v"
}}
['a', 'b', 'c'].each {{ n -> dependencies.add('implementation', helper{i}(n)) }}
for (p in [':p{i}', ':q{i}']) {{ evaluationDependsOn(p) }}
def flag{i} = System.getenv('CI') != null ? 'ci' : 'local'
'''

KOTLIN = '''
// module {i}
val versions{i} = mapOf("zstd" to "1.5.{i}", "guava" to "33.{i}-jre")
val Project.lib{i}: String get() = "com.google.guava:guava:${{versions{i}["guava"]}}"
project(":m{i}") {{
    apply(plugin = "java-library")
    dependencies {{
        "implementation"("com.github.luben:zstd-jni:${{versions{i}.getValue("zstd")}}")
        implementation(libs.findLibrary("x{i}").get())
        api(project(":core{i}"))
        testImplementation(platform("org.junit:junit-bom:5.10.{i}"))
        testImplementation("org.junit.jupiter:junit-jupiter") {{
            exclude(group = "org.hamcrest", module = "hamcrest-core")
        }}
    }}
}}
configure(subprojects.filter {{ it.name.startsWith("core{i}") && !it.path.contains(":x") }}) {{
    val docs = findProperty("withDocs{i}") as String? ?: "false"
    if (docs == "true") {{
        dependencies {{ add("compileOnly", "org.d:docs:{i}") }}
    }} else {{
        logger.info("no docs for ${{project.name}}")
    }}
}}
fun helper{i}(name: String, v: String = "1") = "org.h:$name:$v"
listOf("a", "b", "c").forEach {{ n -> dependencies.add("implementation", helper{i}(n)) }}
for (p in listOf(":p{i}", ":q{i}")) {{ evaluationDependsOn(p) }}
val flag{i} = when (System.getenv("CI")) {{
    null -> "local"
    "true", "1" -> "ci"
    else -> "other"
}}
'''

PLUGIN = '''
class Convention{i}Plugin : Plugin<Project> {{
    override fun apply(target: Project) {{
        with(target) {{
            with(pluginManager) {{
                apply("com.android.library")
                apply("org.jetbrains.kotlin.android")
            }}
            extensions.configure<LibraryExtension> {{
                configureKotlin{i}(this)
                defaultConfig.targetSdk = 34
            }}
            dependencies {{
                add("implementation", libs.findLibrary("androidx.core{i}").get())
                "testImplementation"(kotlin("test"))
            }}
        }}
    }}
}}

internal fun Project.configureKotlin{i}(ext: CommonExtension<*, *, *, *, *, *>) {{
    ext.apply {{
        compileSdk = 34
        defaultConfig {{ minSdk = {i} % 30 }}
    }}
    val catalog = extensions.getByType<VersionCatalogsExtension>().named("libs")
    dependencies {{
        "coreLibraryDesugaring"(catalog.findLibrary("desugar{i}").get())
    }}
}}
'''


def write(path, template, size):
    written = 0
    i = 0
    with open(path, 'w') as out:
        while written < size:
            text = template.format(i=i)
            out.write(text)
            written += len(text)
            i += 1
    return written, i


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    directory = sys.argv[1]
    size = int(float(sys.argv[2]) * 1024 * 1024) if len(sys.argv) > 2 else 4 * 1024 * 1024
    os.makedirs(directory, exist_ok=True)
    for name, template in (('build.gradle', GROOVY), ('build.gradle.kts', KOTLIN),
                           ('Plugins.kt', PLUGIN)):
        written, blocks = write(os.path.join(directory, name), template, size)
        print(f'{name}: {written} bytes, {blocks} blocks')


if __name__ == '__main__':
    main()
