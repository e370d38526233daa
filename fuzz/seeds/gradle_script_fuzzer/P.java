import org.gradle.api.Plugin;
import org.gradle.api.Project;

public class P implements Plugin<Project> {
	private final List<String> names = List.of("a", "b");

	@Override
	public void apply(Project project) {
		project.getPlugins().withType(JavaBasePlugin.class, (java) -> {
			project.getPlugins().apply(CheckstylePlugin.class);
			project.getConfigurations().getByName("checkstyle").getDependencies()
					.add(project.getDependencies().create("g:checks:" + "1.0"));
			names.forEach(this::add);
		});
		switch (project.getName()) {
			case "p":
				new Helper(project).run();
				break;
			default:
				break;
		}
		outer: for (String n : names) { for (int i = 0; i < 2; i++) { continue outer; } }
		do { project.getDependencies().add("api", "g:do:1"); } while (false);
	}

	private void add(String name) {
	}

	static class Helper {
		private final Project project;
		Helper(Project project) { this.project = project; }
		void run() { project.getDependencies().add("implementation", "g:helper:1"); }
	}
}
