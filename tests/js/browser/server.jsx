import { renderToString } from 'react-dom/server';
import { App, pages } from './app.jsx';

export const names = Object.keys(pages);
export const render = (name) => renderToString(<App name={name} />);
export const tocOf = (name) => pages[name].toc;
