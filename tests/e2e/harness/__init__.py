"""End-to-end harness: a private network with trusted HTTPS test origins, a display with a window
manager, a private session bus with desktop fixtures, and a runner for the client under test."""
