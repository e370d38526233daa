2package org.acme;

import org.gradle.api.Plugin;

public class AcmePlugin implements Plugin<Project> {
	private static final String GROUP = "org.acme";

	@Override
	public void apply(Project project) {
		project.getPlugins().apply(JavaPlugin.class);
		final var deps = project.getDependencies();
		List<String> names = new ArrayList<>();
		String version = (String) project.findProperty("v");
		deps.add("implementation", GROUP + ":core:"
				+ version);
		project.getPlugins().withType(JavaPlugin.class, (java) -> configure(project));
		names.forEach(this::add);
	}
}
