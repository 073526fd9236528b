# The hubs every device suite runs against, stated once: a name, the
# simulated hub's nodes (AMBRIX_SIM_NODES) and the JUnit tags of that kind.
# No hub at all, a stm401 hub (whose node wins detection over kovish's), and
# a kovish hub.
set(AMBRIX_HUB_MATRIX
  "no_hub||kind0"
  "stm401|stm401,kovish,stml0xx|kind1,anyHub"
  "kovish|kovish,stml0xx|kind2,anyHub")

# ambrix_hub_case(<entry> <name-var> <nodes-var> <tags-var>): one entry of
# the matrix taken apart; the tags come as a list.
function(ambrix_hub_case entry name_var nodes_var tags_var)
  string(REPLACE "|" ";" parts "${entry}")
  list(GET parts 0 name)
  list(GET parts 1 nodes)
  list(GET parts 2 tags)
  string(REPLACE "," ";" tags "${tags}")
  set(${name_var} "${name}" PARENT_SCOPE)
  set(${nodes_var} "${nodes}" PARENT_SCOPE)
  set(${tags_var} "${tags}" PARENT_SCOPE)
endfunction()
