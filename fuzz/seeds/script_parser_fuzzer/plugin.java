2class A {
	A(Project p) throws IOException { this.p = p; }
	static { NAMES = List.of("a"); }
	int kind(String s) {
		switch (s) {
			case "a", "b": return 1;
			default: break;
		}
		return switch (s) { case "c" -> 2; default -> { yield 3; } };
	}
	void run() {
		do { i--; } while (i > 0);
		outer: for (String s : names) { for (String t : names) { continue outer; } }
		try (var in = open()) { read(in); } catch (IOException | RuntimeException e) { throw new IllegalStateException(e); }
		Action<Task> a = new Action<Task>() { @Override public void execute(Task t) { t.go(); } };
		String[] parts = new String[] {"x", "y"};
		String text = "$x ${y}";
		if (o instanceof Foo foo) { foo.x(); }
	}
	private static <T extends Task> T make(Class<T> type, String... names) { return null; }
}
record Coordinates(String group, String name) implements Comparable<Coordinates> {
	public Coordinates { check(group); }
}
@interface Marker { String value() default ""; }
interface Conventions { default void apply(Project p) { } }
