# Conversion to standard forms by context.
