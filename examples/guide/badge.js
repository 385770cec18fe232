import { createElement } from 'react';

// A small label, as the components page uses it.
export function Badge({ type = 'info', children }) {
  return createElement('span', { className: `badge badge-${type}` }, children);
}
